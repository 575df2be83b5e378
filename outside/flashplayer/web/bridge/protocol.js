// The player page's side of the control (FlashPlayerControl.h), made at build from web/bridge:
// protocol.js, then xml.js, fetch.js, host.js, frames.js and movie.js in turn inside one closure.
//   movie -> host: every ExternalInterface call -> a prompt with the <invoke> XML (or, when the host
//                  cannot take it so, flashHost.flashCall(serial, XML, load) and a wait), answered with
//                  the host's requests made meanwhile, which the movie runs in its call
//                  fscommand                   -> flashHost.fsCommand(load, command, arguments)
//                  addCallback                 -> flashHost.functionAdded(load, name)
//                  each names the load of the movie that made it: the host drops what a movie
//                  it has replaced still says
//   host -> movie: flashBridge.callFunction(<invoke> XML) -> the movie's callback, answer as XML
//                  flashBridge.load({...})     -> a new player with the movie and its FlashVars
