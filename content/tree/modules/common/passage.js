// What the passage pages share: their frame with the passage group's tabs, the unit's
// passages with the current one (the compulsory passage unless the learner chose another),
// a row to choose another passage, and the saving of a finished exercise.
(function () {
  "use strict";

  var compulsory = "必修内容";

  // passageStudy(tab, [cn, en], start): builds the frame of the page's tab and asks for the
  // passages; start(entry, index, doc) shows the exercise of the current passage, again
  // whenever the learner chooses another. Returns the stage.
  window.passageStudy = function (tab, title, start) {
    var stage = studyFrame(title[0], title[1], passageGroup);
    askModel("GetPassageContent", function (doc) {
      if (!doc) return;
      showTabs(passageGroup, tab, doc.CompletenessInfo);
      var passages = doc.Passages || [];
      if (passages.length === 0) {
        stage.appendChild(twoLines("note", "这个单元没有课文。", "This unit has no passages."));
        return;
      }
      if (passages[0]) document.getElementById("unit").textContent = headingText(passages[0]);
      var choose = function (index) {
        stage.textContent = "";
        stage.appendChild(passageChooser(passages, index, function (other) {
          tellModel("SetCurrentPassageIndex", other);
          choose(other);
        }));
        start(passages[index], index, doc);
      };
      choose(doc.CurrentIndex >= 0 && doc.CurrentIndex < passages.length ? doc.CurrentIndex : 0);
    });
    return stage;
  };

  function passageChooser(passages, current, chosen) {
    var row = el("div", "passage-chooser");
    passages.forEach(function (entry, index) {
      var passage = entry.Passage || {};
      var chip = el("div", "chip" + (index === current ? " selected" : ""), passage.Title || "—");
      chip.id = "passage" + index;
      if (passage.Classify === compulsory) chip.appendChild(el("span", "core", "必修"));
      if (index !== current) chip.onclick = function () { chosen(index); };
      row.appendChild(chip);
    });
    return row;
  }

  window.isCompulsory = function (entry) { return (entry.Passage || {}).Classify === compulsory; };

  // What a finished exercise on another passage than the compulsory one brings, for the
  // learner who wonders why the unit shows no tick: the points, and nothing else.
  window.extraPassageNote = function (entry) {
    return isCompulsory(entry) ? ""
      : "拓展课文：积分照加，但不计入单元的完成和报告。 Extra passages earn points but do not count for the unit.";
  };

  // Stores a finished exercise: the completion of the study function (counted for the unit's
  // compulsory passage) with the reading's score where the function keeps one, and the points.
  window.savePassageExercise = function (module, points, realScore) {
    var completeness = { Completeness: 1 };
    if (realScore !== undefined) completeness.RealScore = realScore;
    tellModel("SavePassageStudyCompleteness", JSON.stringify(completeness), module);
    tellModel("SavePassageStudyResult", JSON.stringify({ Score: points }));
  };

  // The lines of a text ("\n" between them), without empty ones.
  window.linesOf = function (text) {
    return String(text || "").split("\n").map(function (l) { return l.trim(); }).filter(function (l) { return l; });
  };
})();
