// What the reading-aloud and reciting pages share: the passage shown word by word (hidden but
// for each word's first letter when reciting), one recording of the whole passage, each word
// marked by how it was read, and the calibrated score saved as the passage's score.
//
// readingPage({ tab, module, title: [cn, en], hidden, next: [module, cn, en] })
(function () {
  "use strict";

  // The passage as word spans, numbered as the engine numbers the words, and the marks
  // between them.
  function passageText(tts, hidden) {
    var box = el("div", "reading"), number = 0;
    ((tts || {}).Sentences || []).forEach(function (sentence) {
      var line = el("p", "");
      (sentence.Phrases || []).forEach(function (phrase) {
        var text = String(phrase.PT || "");
        if (String(phrase.PY || "").trim()) {
          var word = el("span", "word", hidden ? text.charAt(0) + text.slice(1).replace(/[A-Za-z]/g, "_") : text);
          word.dataset.index = number++;
          word.dataset.text = text;
          line.appendChild(document.createTextNode(" "));
          line.appendChild(word);
        } else {
          line.appendChild(el("span", "mark", text));
        }
      });
      box.appendChild(line);
    });
    box.dataset.words = number;
    return box;
  }

  window.readingPage = function (config) {
    var readings = null;
    askModel("GetReadPassageContent", function (doc) { readings = doc; });
    passageStudy(config.tab, config.title, function (entry, index, doc) {
      var stage = document.getElementById("stage"), passage = entry.Passage || {};
      var recording = false, saved = false, script = "";
      var head = el("div", "tools");
      head.appendChild(el("h2", "", passage.Title));
      head.appendChild(el("span", "note", config.hidden ? "看着首字母，把课文背出来。 Recite it from the first letters."
                                                         : "大声朗读整篇课文。 Read the whole passage aloud."));
      stage.appendChild(head);
      var text = null;
      var holder = el("div", "reading-holder");
      stage.appendChild(holder);
      var show = function () {
        var tts = (((readings || {}).Passages || [])[index] || {}).TTSJson;
        text = passageText(tts, config.hidden);
        holder.textContent = "";
        holder.appendChild(text);
      };
      var nav = el("div", "nav");
      var result = el("div", "result-line", "");
      result.id = "result";
      nav.appendChild(result);
      var start = el("button", "btn record", "● 开始 ");
      start.id = "start";
      start.appendChild(el("span", "en", "Start"));
      nav.appendChild(start);
      stage.appendChild(nav);
      showStep(0, 1);

      start.onclick = function () {
        if (recording) { stopRecording(); return; }
        show();
        stopSound();
        recording = true;
        start.classList.add("on");
        start.firstChild.textContent = "■ 读完了 ";
        start.lastChild.textContent = "Done";
        result.textContent = "正在听… Listening…";
        record(config.tab, "read_chapter", script, 120, scored);
      };

      function scored(reading) {
        recording = false;
        start.classList.remove("on");
        start.firstChild.textContent = "● 再来一次 ";
        start.lastChild.textContent = "Again";
        if (!reading.Usable) {
          result.textContent = "没听清，再读一遍吧！ I could not hear you. Try again!";
          return;
        }
        var marks = wordMarks(reading);
        text.querySelectorAll(".word").forEach(function (word) {
          word.textContent = word.dataset.text;
          word.className = "word " + (marks[word.dataset.index] || "w-miss");
        });
        var score = readingScore(reading, Number(text.dataset.words));
        window.OnAdjustScore = function (value) { finished(Number(value)); };
        ex.call("AdjustScore", score);
      }

      function finished(realScore) {
        var points = Math.round(realScore / 10);
        showStep(1, 1);
        result.textContent = realScore + " 分 points";
        if (!saved) {
          saved = true;
          savePassageExercise(config.module, points, realScore);
        }
        signal(doc.SoundPath, realScore >= 60 ? "cheer" : "wrong");
        var panel = showFinish(stage, realScore + " 分", realScore + " points",
                               ["+" + points + " 积分 points · 绿色的词读得好，橙色的再练练。 Green words were read well; practise the orange ones.",
                                extraPassageNote(entry)],
                               [[config.next[1], config.next[2], function () { goTo("*" + config.next[0]); }, true],
                                ["看看每个词", "See each word", function () { panel.remove(); }, false]]);
      }

      window.OnGetPassageScriptText = function (text) { script = text; };
      ex.call("GetPassageScriptText");
      var wait = function () { if (readings) show(); else setTimeout(wait, 50); };
      wait();
    });
  };
})();
