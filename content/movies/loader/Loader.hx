import flash.display.Sprite;
import flash.events.Event;
import flash.text.TextField;
import flash.text.TextFormat;

// Shown while the module player is hidden: a turning ring of dots and a short word.
class Loader {
    // Drawn through the system's fonts: the Chinese font the program installs.
    static inline var FONT = "WenQuanYi Micro Hei";
    static function main() {
        var root = flash.Lib.current;
        var stage = root.stage;
        var ring = new Sprite();
        for (i in 0...12) {
            var angle = i * Math.PI / 6;
            ring.graphics.beginFill(0x3A6EA5, 0.25 + 0.75 * i / 11);
            ring.graphics.drawCircle(Math.cos(angle) * 24, Math.sin(angle) * 24, 5);
            ring.graphics.endFill();
        }
        root.addChild(ring);

        var label = new TextField();
        label.defaultTextFormat = new TextFormat(FONT, 18, 0x555555);
        label.selectable = false;
        label.width = 200;
        label.height = 30;
        label.text = "正在加载…";
        root.addChild(label);

        var place = function(_) {
            ring.x = stage.stageWidth / 2;
            ring.y = stage.stageHeight / 2 - 20;
            label.x = stage.stageWidth / 2 - label.textWidth / 2 - 2;
            label.y = stage.stageHeight / 2 + 16;
        };
        place(null);
        stage.addEventListener(Event.RESIZE, place);
        root.addEventListener(Event.ENTER_FRAME, function(_) ring.rotation += 6);
    }
}
