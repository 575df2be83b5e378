import flash.display.Loader;
import flash.display.Sprite;
import flash.events.Event;
import flash.events.IOErrorEvent;
import flash.events.SecurityErrorEvent;
import flash.events.EventDispatcher;
import flash.external.ExternalInterface;
import flash.media.Sound;
import flash.net.URLLoader;
import flash.net.URLLoaderDataFormat;
import flash.net.URLRequest;
import flash.text.TextField;
import flash.text.TextFormat;

// The tests' movie: tells the host it runs, then makes on request ("run") the calls the tests
// look at, and answers the host's calls.
//   drawn: a blue box at 20,20 (200 x 100), Chinese text in the bands y 300..370 and 390..460;
//   "move" moves the box 300 to the right; "fetch", "sound" and "picture" load an address as bytes,
//   a sound or a picture and report "fetched"; "navigate" and "open" go to an address in the
//   movie's window or a new one
class Probe {
    static var box:Sprite;
    // What the host's calls did, kept from the start of a "nested" run.
    static var trace:Array<String> = [];

    static function main() {
        var root = flash.Lib.current;
        box = new Sprite();
        box.graphics.beginFill(0x3366CC);
        box.graphics.drawRect(20, 20, 200, 100);
        box.graphics.endFill();
        root.addChild(box);

        // Chinese device text in a generic font and in a named one the system lacks.
        addText("_sans", 300, "汉字显示测试");
        addText("宋体", 390, "汉字显示测试");

        ExternalInterface.addCallback("run", run);
        ExternalInterface.addCallback("echo", function(s:Dynamic):Dynamic {
            trace.push("echo:" + s);
            ExternalInterface.call("echoed", s);
            return "got:" + s;
        });
        ExternalInterface.addCallback("args", Reflect.makeVarArgs(function(args:Array<Dynamic>):Dynamic {
            ExternalInterface.call("argsSeen", args.length, [for (a in args) kind(a) + ":" + Std.string(a)].join("|"));
            return null;
        }));
        ExternalInterface.addCallback("flashvars", function(vars:String) {
            trace.push("vars:" + vars);
            ExternalInterface.call("varsChanged", vars);
        });

        var params:Dynamic = root.loaderInfo.parameters;
        var names = Reflect.fields(params);
        names.sort(function(a, b) return a < b ? -1 : (a > b ? 1 : 0));
        ExternalInterface.call("ready", [for (n in names) n + "=" + Reflect.field(params, n)].join("&"));
    }

    static function addText(font:String, y:Float, content:String) {
        var text = new TextField();
        text.defaultTextFormat = new TextFormat(font, 48, 0x000000);
        text.x = 20;
        text.y = y;
        text.width = 600;
        text.height = 70;
        text.text = content;
        flash.Lib.current.addChild(text);
    }

    static function kind(value:Dynamic):String {
        return switch (Type.typeof(value)) {
            case TInt | TFloat: "number";
            case TBool: "boolean";
            case TNull: "null";
            case TClass(String): "string";
            default: "object";
        }
    }

    static function run(which:String, ?arg:Dynamic):Dynamic {
        switch (which) {
            case "typed":
                ExternalInterface.call("typed", 3, 2.5, "go", true);
            case "noargs":
                ExternalInterface.call("noargs");
            case "ten":
                ExternalInterface.call("ten", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
            case "null":
                ExternalInterface.call("withnull", 1, null);
            case "names":
                ExternalInterface.call("Some.dotted.name", 1);
                ExternalInterface.call("not js: a-b \"q\" <&>", "x");
            case "nested":
                // What the host does while it handles this call, seen from inside the call.
                trace = [];
                ExternalInterface.call("nested");
                ExternalInterface.call("afterNested", trace.join("|"));
            case "fscommand":
                flash.Lib.fscommand("quit", "now");
            case "commandThenCall":
                flash.Lib.fscommand("quit", "now");
                ExternalInterface.call("afterCommand");
            case "move":
                box.x += 300;
            case "fetch":
                var loader = new URLLoader();
                loader.dataFormat = URLLoaderDataFormat.BINARY;
                load(arg, loader, function() return loader.bytesLoaded, function(r) loader.load(r));
            case "sound":
                var sound = new Sound();
                load(arg, sound, function() return sound.bytesLoaded, function(r) sound.load(r));
            case "picture":
                var picture = new Loader();
                var info = picture.contentLoaderInfo;
                load(arg, info, function() return info.width, function(r) picture.load(r));
            case "navigate":
                flash.Lib.getURL(new URLRequest(arg), "_self");
            case "open":
                flash.Lib.getURL(new URLRequest(arg), "_blank");
        }
        return "ran:" + which;
    }

    // Loads `url` with `start`, then reports "fetched" with "ok" and what `size` says (bytes, or a
    // picture's width), or with "error".
    static function load(url:String, events:EventDispatcher, size:Void->Dynamic, start:URLRequest->Void) {
        events.addEventListener(Event.COMPLETE, function(_) {
            ExternalInterface.call("fetched", url, "ok", size());
        });
        var failed = function(_) ExternalInterface.call("fetched", url, "error", 0);
        events.addEventListener(IOErrorEvent.IO_ERROR, failed);
        events.addEventListener(SecurityErrorEvent.SECURITY_ERROR, failed);
        try {
            start(new URLRequest(url));
        } catch (e:Dynamic) {
            ExternalInterface.call("fetched", url, "error", 0);
        }
    }
}
