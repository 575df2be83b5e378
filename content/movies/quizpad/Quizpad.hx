import flash.display.Sprite;
import flash.events.KeyboardEvent;
import flash.events.MouseEvent;
import flash.external.ExternalInterface;
import flash.text.TextField;
import flash.text.TextFormat;
import haxe.Json;

// The question drill of the demo course (stage 1020 x 650).
// Calls "EnterQuizpad" at start; "receivequestions"(questions JSON, key "Questions": objects
// with "Id", "Types", "Text", "Option" (options joined by "###") and "Key") shows them one by
// one. The learner answers by clicking: a choice question offers its options, a fill-in
// question the right word among words of the other questions. After the last question it
// sends "ExerciseResult" {"Score": 10 per right answer, "ResultDetail": [{"Id", "Mastered"}]};
// "返回" (on every page) or Esc sends "LeaveQuizpad" and goes back, a question left unanswered
// sending no result. FlashVars "flag=pause"/"flag=resume" pause it. "shown"() gives the texts
// of the page shown, one a line.
//
// Places (for the tests): answer k at 40,250+70k (600 x 56); "下一题"/"查看结果" at 800,560
// (180 x 56); "返回" of a question at 840,12 (140 x 56); on the result page "再做一次" at
// 300,450 and "返回" at 560,450 (180 x 56).
class Quizpad {
    // Drawn through the system's fonts: the Chinese font the program installs.
    static inline var FONT = "WenQuanYi Micro Hei";
    static inline var POINTS = 10;
    static var root:Sprite;
    static var page:Sprite;
    static var pause:Sprite;
    static var questions:Array<Dynamic> = [];
    static var current = 0;
    static var right:Array<Bool> = [];

    static function main() {
        root = new Sprite();
        flash.Lib.current.addChild(root);
        var back = new Sprite();
        back.graphics.beginFill(0xFDF6E3);
        back.graphics.drawRect(0, 0, 1020, 650);
        back.graphics.endFill();
        root.addChild(back);
        var title = label("课堂练习", 30, 0x7A4A12, 940);
        title.x = 40;
        title.y = 16;
        root.addChild(title);
        page = new Sprite();
        root.addChild(page);
        message("正在读取题目…");

        pause = new Sprite();
        pause.graphics.beginFill(0x000000, 0.45);
        pause.graphics.drawRect(0, 0, 1020, 650);
        pause.graphics.endFill();
        var paused = label("已暂停", 40, 0xFFFFFF, 300);
        paused.x = 450;
        paused.y = 290;
        pause.addChild(paused);
        pause.visible = false;
        flash.Lib.current.addChild(pause);

        ExternalInterface.addCallback("receivequestions", function(json:Dynamic) start(Std.string(json)));
        ExternalInterface.addCallback("flashvars", function(vars:Dynamic) takeVars(Std.string(vars)));
        ExternalInterface.addCallback("shown", function(?unused:Dynamic) return shown());
        flash.Lib.current.stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent) {
            if (e.keyCode == 27 && !pause.visible) leave();
        });
        takeVars("flag=" + Reflect.field(flash.Lib.current.loaderInfo.parameters, "flag"));
        ExternalInterface.call("EnterQuizpad");
    }

    static function takeVars(vars:String) {
        for (pair in vars.split("&")) {
            var parts = pair.split("=");
            if (parts[0] == "flag" && parts.length > 1) {
                if (parts[1] == "pause") pause.visible = true;
                if (parts[1] == "resume") pause.visible = false;
            }
        }
    }

    static function start(json:String) {
        try {
            var data:Dynamic = Json.parse(json);
            questions = data.Questions != null ? data.Questions : [];
        } catch (e:Dynamic) {
            questions = [];
            message("题目读取失败。");
            backButton(420);
            return;
        }
        current = 0;
        right = [];
        if (questions.length == 0) {
            message("本单元没有练习题。");
            backButton(420);
            return;
        }
        showQuestion();
    }

    static function clear() {
        while (page.numChildren > 0) page.removeChildAt(0);
    }

    static function message(text:String) {
        clear();
        var field = label(text, 28, 0x333333, 940);
        field.x = 40;
        field.y = 260;
        page.addChild(field);
    }

    static function showQuestion() {
        clear();
        var q:Dynamic = questions[current];
        var progress = label("第 " + (current + 1) + " 题 / 共 " + questions.length + " 题", 20, 0x7A4A12, 400);
        progress.x = 40;
        progress.y = 70;
        page.addChild(progress);
        backButton(840, 12, 140);
        var text = label(Std.string(q.Text), 26, 0x222222, 940);
        text.x = 40;
        text.y = 110;
        text.wordWrap = true;
        text.height = 130;
        page.addChild(text);

        var answers = isChoice(q) ? choices(q) : words(q);
        var buttons = [];
        for (k in 0...answers.length) buttons.push(button(answers[k], 40, 250 + 70 * k, 600));
        for (k in 0...buttons.length) onAnswer(q, answers, buttons, k);
    }

    // One function per answer keeps each click handler's own answer number.
    static function onAnswer(q:Dynamic, answers:Array<String>, buttons:Array<Sprite>, k:Int) {
        buttons[k].addEventListener(MouseEvent.CLICK, function(_) {
            if (buttons[k].mouseEnabled) answered(q, answers, buttons, k);
        });
    }

    static function isChoice(q:Dynamic):Bool {
        return Std.string(q.Option) != "" && q.Option != null;
    }

    static function choices(q:Dynamic):Array<String> {
        return [for (o in Std.string(q.Option).split("###")) if (StringTools.trim(o) != "") StringTools.trim(o)];
    }

    // The key and up to three words of the other questions, in alphabetical order.
    static function words(q:Dynamic):Array<String> {
        var key = StringTools.trim(Std.string(q.Key));
        var list = [key];
        for (other in questions) {
            if (list.length >= 4) break;
            var found = isChoice(other) ? [for (o in choices(other)) optionText(o)] : [StringTools.trim(Std.string(other.Key))];
            for (w in found)
                if (list.length < 4 && w != "" && !Lambda.exists(list, function(x) return x.toLowerCase() == w.toLowerCase()))
                    list.push(w);
        }
        list.sort(function(a, b) return Reflect.compare(a.toLowerCase(), b.toLowerCase()));
        return list;
    }

    // "B. my" -> "my"
    static function optionText(option:String):String {
        var dot = option.indexOf(".");
        return StringTools.trim(dot >= 0 && dot <= 2 ? option.substr(dot + 1) : option);
    }

    static function isRight(q:Dynamic, answer:String):Bool {
        var key = StringTools.trim(Std.string(q.Key)).toUpperCase();
        if (answer.toUpperCase() == key) return true;
        if (!isChoice(q)) return false;
        var dot = answer.indexOf(".");
        return dot > 0 && StringTools.trim(answer.substr(0, dot)).toUpperCase() == key;
    }

    static function answered(q:Dynamic, answers:Array<String>, buttons:Array<Sprite>, chosen:Int) {
        var ok = isRight(q, answers[chosen]);
        right.push(ok);
        for (k in 0...buttons.length) {
            buttons[k].mouseEnabled = false;
            if (isRight(q, answers[k])) paint(buttons[k], 0x2E8B57);
        }
        if (!ok) paint(buttons[chosen], 0xC0392B);
        var rightAnswer = [for (a in answers) if (isRight(q, a)) a].join(" ");
        var feedback = label(ok ? "回答正确！" : "正确答案：" + rightAnswer, 24, ok ? 0x2E8B57 : 0xC0392B, 700);
        feedback.x = 40;
        feedback.y = 575;
        page.addChild(feedback);
        var last = current == questions.length - 1;
        var next = button(last ? "查看结果" : "下一题", 800, 560, 180);
        next.addEventListener(MouseEvent.CLICK, function(_) {
            current++;
            if (last) finish(); else showQuestion();
        });
    }

    static function finish() {
        var count = 0;
        var detail = [];
        for (k in 0...questions.length) {
            if (right[k]) count++;
            detail.push('{"Id":' + Std.int(questions[k].Id) + ',"Mastered":' + (right[k] ? "true" : "false") + "}");
        }
        var score = count * POINTS;
        message("答对 " + count + " 题，共 " + questions.length + " 题。得分 " + score + "。");
        if (count < questions.length) {
            // Points come with every right answer; the unit's tick only with all of them.
            var why = label("全部答对，练习才算完成（✓）。再做一次试试吧！", 22, 0x7A4A12, 940);
            why.x = 40;
            why.y = 320;
            page.addChild(why);
        }
        ExternalInterface.call("ExerciseResult", '{"Score":' + score + ',"ResultDetail":[' + detail.join(",") + "]}");
        var again = button("再做一次", 300, 450, 180);
        again.addEventListener(MouseEvent.CLICK, function(_) {
            message("正在读取题目…");
            ExternalInterface.call("EnterQuizpad");
        });
        backButton(560);
    }

    static function backButton(x:Float, y:Float = 450, width:Float = 180) {
        var b = button("返回", x, y, width);
        b.addEventListener(MouseEvent.CLICK, function(_) leave());
    }

    static function leave() {
        ExternalInterface.call("LeaveQuizpad");
        ExternalInterface.call("goto::", "_back");
    }

    static function shown():String {
        var texts = [];
        for (k in 0...page.numChildren) {
            var child = page.getChildAt(k);
            if (Std.isOfType(child, TextField)) texts.push(cast(child, TextField).text);
            else if (Std.isOfType(child, Sprite) && cast(child, Sprite).numChildren > 0) {
                var inner = cast(child, Sprite).getChildAt(0);
                if (Std.isOfType(inner, TextField)) texts.push(cast(inner, TextField).text);
            }
        }
        return texts.join("\n");
    }

    static function label(text:String, size:Int, colour:Int, width:Float):TextField {
        var field = new TextField();
        field.defaultTextFormat = new TextFormat(FONT, size, colour);
        field.selectable = false;
        field.mouseEnabled = false;
        field.width = width;
        field.height = size + 16;
        field.text = text;
        return field;
    }

    static function button(text:String, x:Float, y:Float, width:Float):Sprite {
        var b = new Sprite();
        b.x = x;
        b.y = y;
        b.buttonMode = true;
        b.mouseChildren = false;
        paint(b, 0x3A6EA5, width);
        var field = label(text, 24, 0xFFFFFF, width - 24);
        field.x = 12;
        field.y = 10;
        b.addChild(field);
        page.addChild(b);
        return b;
    }

    static function paint(b:Sprite, colour:Int, ?width:Float) {
        var w = width != null ? width : b.width;
        b.graphics.clear();
        b.graphics.beginFill(colour);
        b.graphics.drawRoundRect(0, 0, w, 56, 14, 14);
        b.graphics.endFill();
    }
}
