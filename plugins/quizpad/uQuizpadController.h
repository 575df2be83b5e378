#pragma once
// The question drill's controller: hands the movie the current unit's questions and stores the
// learner's answers. It logs through the host's model and does nothing while no entry command
// has given it the model.
#include <functional>
#include <string>
#include <string_view>

class TGxModelBase;

class TQuizpadController {
public:
    // Sends one named text to the movie; true when it arrived.
    using TCallScript = std::function<bool(std::u16string_view Name, std::u16string_view Value)>;

    // Reads the questions, logs them whole and sends them as "receivequestions".
    void Start();
    // Stores an answer document (narrow JSON) for the study function "Quizpad".
    void SaveExerciseResult(const std::string& Json);
    void Stop();

    TGxModelBase* Model = nullptr;  // the host's, set at each entry command; never freed here
    TCallScript OnCallScript;
};
