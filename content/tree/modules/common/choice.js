// A word drill of one choice per word, shared by the choice pages: the prompt, up to four
// options, the right and the wrong one marked after the learner's click, and the results of
// all the unit's words saved under the page's study function.
//
// choiceDrill({ title: [cn, en], tab, module, prompt(word, box), options(word, words), answer(word),
//               chosen(word) (optional, instead of the right/wrong signal), next: [module, cn, en] })
(function () {
  "use strict";

  window.choiceDrill = function (config) {
    var stage = studyFrame(config.title[0], config.title[1], wordGroup);
    var words = [], at = 0, results = {}, saved = false, soundPath = "";

    function rightCount() {
      return Object.keys(results).filter(function (id) { return results[id]; }).length;
    }

    function show() {
      var word = words[at], answered = word.Id in results;
      stage.textContent = "";
      var prompt = el("div", "row");
      prompt.id = "prompt";
      config.prompt(word, prompt);
      stage.appendChild(prompt);
      var choices = el("div", "choices");
      var feedback = el("div", "feedback");
      config.options(word, words).forEach(function (text, index) {
        var choice = el("div", "choice", text);
        choice.id = "choice" + index;
        choice.onclick = function () {
          if (word.Id in results) return;
          var right = text === config.answer(word);
          results[word.Id] = right;
          choice.classList.add(right ? "right" : "wrong");
          choices.querySelectorAll(".choice").forEach(function (c) {
            if (c.textContent === config.answer(word)) c.classList.add("right");
          });
          feedback.className = "feedback " + (right ? "right" : "wrong");
          feedback.textContent = right ? "✓ 答对了！ Right!" : "✗ 正确答案是 The answer is: " + config.answer(word);
          if (config.chosen) config.chosen(word);
          else signal(soundPath, right ? "right" : "wrong");
          next.disabled = false;
          showCount();
          showStep(Object.keys(results).length, words.length);
        };
        choices.appendChild(choice);
      });
      stage.appendChild(choices);
      stage.appendChild(feedback);
      var nav = el("div", "nav");
      var counter = nav.appendChild(el("span", "note", ""));
      function showCount() { counter.textContent = "答对 Right: " + rightCount(); }
      showCount();
      var next = el("button", "btn primary", at + 1 < words.length ? "下一个 Next ▶" : "完成 Done ✓");
      next.id = "next";
      next.disabled = !answered;
      next.onclick = function () { if (at + 1 < words.length) { at++; show(); } else finish(); };
      nav.appendChild(next);
      stage.appendChild(nav);
      showStep(Object.keys(results).length, words.length);
    }

    function finish() {
      var right = rightCount();
      if (!saved) {
        saved = true;
        var detail = words.map(function (w) { return { Id: w.Id, Mastered: !!results[w.Id] }; });
        tellModel("SaveWordStudyResult", JSON.stringify({ Score: right * 2, ResultDetail: detail }), config.module);
        signal(soundPath, "cheer");
      }
      showFinish(stage, "做完啦！", "All done!",
                 ["答对 " + right + " / " + words.length + " Right · +" + right * 2 + " 积分 points"],
                 [[config.next[1], config.next[2], function () { goTo("*" + config.next[0]); }, true],
                  ["返回", "Back", function () { goTo("_back"); }, false]]);
    }

    askUnitWords(config.tab, stage, function (doc) {
      words = doc.words;
      soundPath = doc.SoundPath;
      show();
    });
  };

  // The other words' texts taken by `pick`, without the word's own and without repeats, at
  // most three, mixed with the word's own in an order fixed by the word.
  window.fourOptions = function (word, words, pick) {
    var own = pick(word), seen = {}, others = [];
    seen[own] = true;
    shuffled(words, word.Id).forEach(function (w) {
      var text = pick(w);
      if (text && !seen[text] && others.length < 3) { seen[text] = true; others.push(text); }
    });
    return shuffled(others.concat([own]), word.Id + 7);
  };
})();
