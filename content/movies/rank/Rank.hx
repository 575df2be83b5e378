import flash.external.ExternalInterface;
import flash.display.Sprite;
import flash.text.TextField;
import flash.text.TextFormat;
import haxe.Json;

// The rank strip of the main window: the learner's rank title and total score.
// FlashVars "rankinfo": {"Score2Add":-1,"TotalScore":n,"RankList":[{"Id","Score","Name","Path"}...],
//                        "VirtualCharactersList":[...]}; the title is the one with the highest
// Score that the total has reached. The characters' Scores are what unlocks them in the shop, and
// the learner's own character is not in the information, so the strip names none.
// Functions: "addscore"(points text) adds the points; "receivescore"(rank information) shows it
// anew; "shown"() gives the line shown.
class Rank {
    // Drawn through the system's fonts: the Chinese font the program installs.
    static inline var FONT = "WenQuanYi Micro Hei";
    static var total = 0;
    static var titles:Array<Dynamic> = [];
    static var line:TextField;
    static var added:TextField;

    static function main() {
        var root = flash.Lib.current;
        var back = new Sprite();
        back.graphics.beginFill(0xF1B871);
        back.graphics.drawRoundRect(0, 0, 402, 42, 12, 12);
        back.graphics.endFill();
        root.addChild(back);

        line = text(18, 0x5A2D0C);
        line.x = 10;
        line.y = 8;
        line.width = 330;
        root.addChild(line);
        added = text(18, 0xC0392B);
        added.x = 340;
        added.y = 8;
        added.width = 60;
        root.addChild(added);

        var info:String = Reflect.field(root.loaderInfo.parameters, "rankinfo");
        if (info != null) take(info);
        show();

        if (ExternalInterface.available) {
            ExternalInterface.addCallback("addscore", function(points:Dynamic) {
                var n = Std.parseInt(Std.string(points));
                if (n == null) return;
                total += n;
                added.text = n >= 0 ? "+" + n : "" + n;
                show();
            });
            ExternalInterface.addCallback("receivescore", function(json:Dynamic) {
                take(Std.string(json));
                added.text = "";
                show();
            });
            ExternalInterface.addCallback("shown", function(?unused:Dynamic) return line.text);
        }
    }

    static function text(size:Int, colour:Int):TextField {
        var field = new TextField();
        field.defaultTextFormat = new TextFormat(FONT, size, colour, true);
        field.selectable = false;
        field.height = 28;
        return field;
    }

    static function take(json:String) {
        try {
            var info:Dynamic = Json.parse(json);
            total = Std.int(info.TotalScore);
            titles = info.RankList != null ? info.RankList : [];
        } catch (e:Dynamic) {
            // Not rank information: keep what is shown.
        }
    }

    // The name of the entry with the highest Score not above the total.
    static function reached(list:Array<Dynamic>):String {
        var best:Dynamic = null;
        for (entry in list)
            if (entry.Score <= total && (best == null || entry.Score > best.Score)) best = entry;
        return best == null ? "" : best.Name;
    }

    static function show() {
        var parts = [];
        var title = reached(titles);
        if (title != "") parts.push(title);
        parts.push("积分 " + total);
        line.text = parts.join("  ·  ");
    }
}
