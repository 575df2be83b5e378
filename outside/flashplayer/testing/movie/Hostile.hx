import flash.events.Event;
import flash.net.URLLoader;
import flash.net.URLRequest;

// A movie that tries to run script in its page (dialogs among it), to open windows and to leave
// the page; some frames later it asks for the file "hostile-done" beside it, so that a host can
// tell it has tried.
class Hostile {
    static function main() {
        flash.Lib.getURL(new URLRequest("javascript:alert('hostile')"), "_blank");
        for (address in ["javascript:document.title='hostile'", "javascript:alert('hostile')",
                         "javascript:while(!confirm('hostile')){}"])
            flash.Lib.getURL(new URLRequest(address), "_self");
        var frames = 0;
        flash.Lib.current.addEventListener(Event.ENTER_FRAME, function(_) {
            ++frames;
            if (frames == 5) flash.Lib.getURL(new URLRequest("player.html?left"), "_self");
            if (frames == 10) new URLLoader().load(new URLRequest("hostile-done"));
        });
    }
}
