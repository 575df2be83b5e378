import flash.display.Sprite;
import flash.events.Event;
import flash.external.ExternalInterface;

// A movie that registers its callbacks under the names the player page uses for its players
// ("remove", "ruffle", "style" ...), then on every frame changes its picture and calls "alive"
// and "still" with its FlashVar "name".
class Shadow {
    static function main() {
        var root = flash.Lib.current;
        var name:String = root.loaderInfo.parameters.name;
        var box = new Sprite();
        box.graphics.beginFill(0xCC3333);
        box.graphics.drawRect(0, 0, 50, 50);
        box.graphics.endFill();
        root.addChild(box);
        for (shadowed in ["remove", "ruffle", "style", "metadata", "addEventListener", "removeEventListener",
                          "appendChild", "isConnected", "children", "parentNode", "load", "suspend", "resume",
                          "destroy", "callExternalInterface", "addFSCommandHandler", "hasOwnProperty",
                          "dispatchEvent", "setAttribute", "flashvars"])
            ExternalInterface.addCallback(shadowed, function():Dynamic {
                ExternalInterface.call("shadowCalled", name, shadowed);
                return null;
            });
        root.addEventListener(Event.ENTER_FRAME, function(_) {
            box.x = (box.x + 10) % 500;
            ExternalInterface.call("alive", name);
            ExternalInterface.call("still", name);
        });
    }
}
