// Shared by the demo's page modules. The host puts the bridge object `ex` into every page
// before the page's own scripts run; the page's module library answers the model's
// operations by name (see plugins/pagemodule/uPageModule.h).
(function () {
  "use strict";

  // A script error of the page goes to the program's log.
  window.addEventListener("error", function (event) {
    if (window.ex) ex.call("LogError", document.title + ": " + event.message + " (line " + event.lineno + ")");
  });

  // The page's opening goes to the program's log (what the learner did, for support).
  window.addEventListener("load", function () {
    if (window.ex) ex.call("LogInfo", document.title + ": opened");
  });

  // Runs `work` once the page has loaded: the page shows at once and fills itself after.
  function afterLoad(work) {
    if (document.readyState === "complete") work();
    else window.addEventListener("load", function () { setTimeout(work, 0); });
  }

  // Asks the model for a document: ex.call(operation), answered through the page function
  // "On" + operation with the document's text, which reaches `then` parsed.
  window.askModel = function (operation, then) {
    window["On" + operation] = function (text) {
      var doc;
      try { doc = JSON.parse(text); } catch (e) { doc = null; }
      then(doc);
    };
    afterLoad(function () { ex.call(operation); });
  };

  // Passes a call on to the model: tellModel("SelectBook", 3).
  window.tellModel = function () { ex.call.apply(ex, arguments); };

  // Moves to another module: a module name, "_home" or "_back".
  window.goTo = function (module) { ex.call("goto::", module); };

  // An element with a class and a text (never parsed as markup).
  window.el = function (tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  };

  // Chinese text with its English below it: a label of two lines.
  window.twoLines = function (className, chinese, english) {
    var e = el("div", "two-lines" + (className ? " " + className : ""));
    e.appendChild(el("span", "cn", chinese));
    e.appendChild(el("span", "en", english));
    return e;
  };

  // A local file as an address the page can show: the program serves its pages the files they
  // may read under its own scheme, the address's path being the file's absolute path, beside the
  // page's own (whose host names the page).
  window.fileAddress = function (path) {
    return location.protocol + "//" + location.host + String(path).split("/").map(encodeURIComponent).join("/");
  };

  // The frame of a study page, put into the body: the header with the way back, the title,
  // the unit (#unit) and the progress (#stepText, #stepMeter), the group's tab strip (#tabs)
  // when there is a group, and the stage (#stage), which is returned.
  window.studyFrame = function (chinese, english, group) {
    var header = el("header", "topbar");
    var back = el("button", "btn light", "◀ 返回 ");
    back.id = "back";
    back.appendChild(el("span", "en", "Back"));
    back.onclick = function () { stopSound(); goTo("_back"); };
    header.appendChild(back);
    var heading = el("div", "heading");
    var title = el("h1", "", chinese);
    title.appendChild(el("span", "en", english));
    heading.appendChild(title);
    heading.appendChild(el("div", "unit")).id = "unit";
    header.appendChild(heading);
    var step = el("div", "step");
    step.appendChild(el("span", "", "")).id = "stepText";
    var meter = el("div", "meter");
    meter.appendChild(el("div")).id = "stepMeter";
    step.appendChild(meter);
    header.appendChild(step);
    document.body.appendChild(header);
    if (group) document.body.appendChild(el("nav", "tabs")).id = "tabs";
    var stage = el("main", "stage" + (group ? "" : " full"));
    stage.id = "stage";
    document.body.appendChild(stage);
    return stage;
  };

  // "Unit 1 · Hobbies" from a document's heading keys.
  window.headingText = function (doc) {
    return [doc.UnitName, doc.UnitTitle].filter(function (t) { return t; }).join(" · ");
  };

  // The progress in the header: "3 / 8" and its bar (elements #stepText and #stepMeter).
  window.showStep = function (done, total) {
    document.getElementById("stepText").textContent = Math.min(done, total) + " / " + total;
    document.getElementById("stepMeter").style.width = (total ? Math.round(done * 100 / total) : 0) + "%";
  };

  // The tab strip (#tabs) of a group of modules: [name, Chinese, English] each, the current
  // one marked; `completed` gives each module's completions (a tick when above 0). Moving to
  // a tab keeps the way back to where the group was entered.
  window.showTabs = function (group, current, completed) {
    var strip = document.getElementById("tabs");
    strip.textContent = "";
    group.forEach(function (entry) {
      var tab = el("div", "tab" + (entry[0] === current ? " current" : ""), entry[1] + " ");
      tab.appendChild(el("span", "en", entry[2]));
      if ((completed || {})[entry[0]] > 0) tab.appendChild(el("span", "done", "✓"));
      tab.dataset.module = entry[0];
      if (entry[0] !== current) tab.onclick = function () { goTo("*" + entry[0]); };
      strip.appendChild(tab);
    });
  };
  window.wordGroup = [["WordExplore", "学单词", "Explore"], ["WordFollowRead", "单词跟读", "Say"],
                      ["WordChoose", "选词义", "Meaning"], ["WordTranslate", "英汉互译", "Translate"],
                      ["WordListen", "单词听写", "Dictation"]];
  window.passageGroup = [["PassageExplore", "课文学习", "Study"], ["SentenceFollowRead", "句子跟读", "Repeat"],
                         ["PassageRead", "课文朗读", "Read aloud"], ["PassageRecite", "课文背诵", "Recite"]];
  // A word page's start: its tab among the word pages with the unit's completeness, then the
  // unit's words for `begin` (a note on `stage` when the unit has none).
  window.askUnitWords = function (tab, stage, begin) {
    askModel("GetWordCompleteness", function (doc) {
      showTabs(wordGroup, tab, (doc || {}).CompletenessInfo);
    });
    askModel("GetWordContent", function (doc) {
      if (!doc) return;
      document.getElementById("unit").textContent = headingText(doc);
      if ((doc.words || []).length) begin(doc);
      else stage.appendChild(twoLines("note", "这个单元没有单词。", "This unit has no words."));
    });
  };

  // Plays a sound file of the course; `button` shows that it plays; `ended(ok)` follows. A
  // file that cannot be played is written to the program's log once per page.
  var player = null, playingButton = null, reported = {};
  window.stopSound = function () {
    if (player) { player.onended = player.onerror = null; player.pause(); player = null; }
    if (playingButton) { playingButton.classList.remove("playing"); playingButton = null; }
  };
  window.playSound = function (path, button, ended) {
    stopSound();
    var done = function (ok) { stopSound(); if (ended) ended(ok); };
    if (!path) { done(false); return; }
    player = new Audio(fileAddress(path));
    playingButton = button || null;
    if (playingButton) playingButton.classList.add("playing");
    player.onended = function () { done(true); };
    player.onerror = function () {
      if (!reported[path]) {
        reported[path] = true;
        ex.call("LogError", document.title + ": the sound file cannot be played: " + path);
      }
      done(false);
    };
    var started = player.play();
    if (started && started.catch) started.catch(function () {});
  };
  // A button that plays a file.
  window.soundButton = function (path, title) {
    var b = el("button", "sound", "♪");
    b.title = title || "";
    b.onclick = function () { playSound(path, b); };
    return b;
  };
  // The pages' signals in the theme's sound folder: "right", "wrong", "cheer".
  window.signal = function (soundPath, name) { if (soundPath) playSound(soundPath + "/" + name + ".mp3"); };

  // Records the learner and scores the reading of `script` (see the module library); the
  // result reaches `then` parsed.
  window.record = function (name, category, script, seconds, then) {
    window.OnRecord = function (text) {
      ex.call("LogVerbose", document.title + ": recording " + name + " scored " + text);
      var result = null;
      try { result = JSON.parse(text); } catch (e) { result = null; }
      then(result || { Usable: false });
    };
    ex.call("Record", name, category, script, seconds);
  };
  window.stopRecording = function () { ex.call("RecordStop"); };

  // A text as its English words, as the evaluation engine counts them, and what lies between
  // them: [{text, word}] in order.
  window.wordParts = function (text) {
    var line = String(text || ""), parts = [], pattern = /[A-Za-z0-9]+(?:['-][A-Za-z0-9]+)*/g, last = 0, found;
    while ((found = pattern.exec(line)) !== null) {
      if (found.index > last) parts.push({ text: line.slice(last, found.index), word: false });
      parts.push({ text: found[0], word: true });
      last = found.index + found[0].length;
    }
    if (last < line.length) parts.push({ text: line.slice(last), word: false });
    return parts;
  };
  window.englishWords = function (text) {
    return wordParts(text).filter(function (p) { return p.word; }).map(function (p) { return p.text; });
  };
  // A reading's score out of 100 over `count` words: words not reached count 0.
  window.readingScore = function (result, count) {
    if (!result || !result.Usable || !count) return 0;
    var sum = 0;
    (result.Words || []).forEach(function (w) { if (w.Status !== 2) sum += w.Score; });
    return Math.round(sum / count);
  };
  // Each word's status by its number: "w-ok", "w-poor" or "w-miss".
  window.wordMarks = function (result) {
    var marks = {};
    ((result && result.Words) || []).forEach(function (w) {
      marks[w.Index] = w.Status === 0 ? "w-ok" : w.Status === 1 ? "w-poor" : "w-miss";
    });
    return marks;
  };

  // "★★★☆☆": n of `of` stars.
  window.stars = function (n, of) {
    var e = el("span", "stars");
    for (var i = 0; i < of; i++) e.appendChild(el("span", i < n ? "" : "off", "★"));
    return e;
  };

  // The panel over the stage when an exercise is done: a title, lines of detail and buttons
  // [Chinese, English, action, primary].
  window.showFinish = function (stage, chinese, english, lines, buttons) {
    var panel = el("div", "finish");
    panel.appendChild(twoLines("title", chinese, english));
    lines.forEach(function (line) { if (line) panel.appendChild(line.nodeType ? line : el("div", "detail", line)); });
    var actions = el("div", "actions");
    buttons.forEach(function (b) {
      var button = el("button", "btn " + (b[3] ? "primary" : "light"), b[0] + " ");
      button.appendChild(el("span", "en", b[1]));
      button.onclick = b[2];
      actions.appendChild(button);
    });
    panel.appendChild(actions);
    stage.appendChild(panel);
    return panel;
  };

  // The same order for the same seed: choices stay where they were when a page comes back.
  window.shuffled = function (list, seed) {
    var copy = list.slice(), s = (seed * 9301 + 49297) % 233280;
    for (var i = copy.length - 1; i > 0; i--) {
      s = (s * 9301 + 49297) % 233280;
      var j = Math.floor(s / 233280 * (i + 1)), t = copy[i];
      copy[i] = copy[j];
      copy[j] = t;
    }
    return copy;
  };

  // A picture of a study buddy, drawn by name (Lily, Tom, Panda; others get their initial).
  var faces = {
    Lily: '<circle cx="50" cy="54" r="38" fill="#ffd9b8"/><path d="M12 50 Q14 10 50 12 Q86 10 88 50 Q80 28 50 26 Q20 28 12 50Z" fill="#c0622d"/>' +
          '<circle cx="12" cy="58" r="10" fill="#c0622d"/><circle cx="88" cy="58" r="10" fill="#c0622d"/>',
    Tom: '<circle cx="50" cy="54" r="38" fill="#f6cfa6"/><path d="M14 44 L22 18 L34 30 L44 12 L56 28 L68 12 L76 30 L86 44 Q70 28 50 30 Q30 28 14 44Z" fill="#5b3a1e"/>',
    Panda: '<circle cx="20" cy="22" r="13" fill="#222"/><circle cx="80" cy="22" r="13" fill="#222"/>' +
           '<circle cx="50" cy="54" r="40" fill="#fff" stroke="#222" stroke-width="2"/>' +
           '<ellipse cx="35" cy="50" rx="10" ry="13" fill="#222"/><ellipse cx="65" cy="50" rx="10" ry="13" fill="#222"/>'
  };
  var smile = '<circle cx="36" cy="52" r="4.5" fill="#fff"/><circle cx="64" cy="52" r="4.5" fill="#fff"/>' +
              '<circle cx="36" cy="52" r="3" fill="#2b3140"/><circle cx="64" cy="52" r="3" fill="#2b3140"/>' +
              '<path d="M38 70 Q50 80 62 70" stroke="#2b3140" stroke-width="3" fill="none" stroke-linecap="round"/>' +
              '<circle cx="26" cy="66" r="5" fill="#ff9a9a" opacity="0.6"/><circle cx="74" cy="66" r="5" fill="#ff9a9a" opacity="0.6"/>';
  window.avatar = function (name, size) {
    var box = el("div", "avatar-art");
    box.style.width = box.style.height = size + "px";
    if (faces[name]) {
      box.innerHTML = '<svg viewBox="0 0 100 100" width="' + size + '" height="' + size + '">' + faces[name] + smile + "</svg>";
    } else {
      box.className += " avatar";
      box.textContent = String(name || "?").charAt(0);
    }
    return box;
  };
})();
