#pragma once
// Every message box of the program goes through here, so that tests can answer them and read
// their texts.
#include <functional>
#include <string>

class QWidget;

enum class TBoxIcon { Error, Question, Information };
enum class TBoxButtons { Ok, YesNo, OkCancel };
enum class TBoxAnswer { Ok, Yes, No, Cancel };

struct TBoxRequest {
    QWidget* Owner = nullptr;  // none: owned by the application
    std::string Text;
    std::string Caption;
    TBoxIcon Icon = TBoxIcon::Information;
    TBoxButtons Buttons = TBoxButtons::Ok;
    bool TaskModal = false;  // blocks every window of the program
    std::string* Input = nullptr;  // a text field: the text offered, and what Ok leaves in it
};

using TMessageBoxHandler = std::function<TBoxAnswer(const TBoxRequest& Request)>;

// Shows the box and waits for the answer.
TBoxAnswer ShowMessageBox(const TBoxRequest& request);
// Closes every box still waiting for its answer, as if No (or Ok) had been chosen.
void DismissMessageBoxes();
// Replaces the real boxes (tests); an empty handler restores them.
void SetMessageBoxHandler(TMessageBoxHandler handler);
// For runs with nobody at the screen (the program's own end-to-end tests): every box is
// answered at once, Ok or Yes (a text field keeps the text offered), and appended to File as
// one line of JSON, {"caption", "text", "icon": "error"|"question"|"information",
// "buttons": "ok"|"yesno"|"okcancel", "taskModal"} and "input", the text offered, for a box
// with a text field.
void RecordMessageBoxes(const std::string& File);
