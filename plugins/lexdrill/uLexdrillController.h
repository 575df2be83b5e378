#pragma once
// The new-words drill's controller: hands the movie the learner's stored word results of the
// current book. It logs through the host's model and does nothing while no entry command has
// given it the model.
#include <functional>
#include <string_view>

class TGxModelBase;

class TLexdrillController {
public:
    // Sends one named text to the movie; true when it arrived.
    using TCallScript = std::function<bool(std::u16string_view Name, std::u16string_view Value)>;

    // Reads the word study records and sends them as "receivewords".
    void Start();
    void Stop();

    TCallScript OnCallScript;
    TGxModelBase* Model = nullptr;  // the host's, set at each entry command; never freed here
};
