// A movie's call whose invoke element holds 50,000 attributes (about 570 kB) against the floor
// of a call of the same size whose attributes stand on 50,000 elements of their own: telling
// apart the names of one element must cost no more than reading them.
#include <benchmark/benchmark.h>

#include <string>

#include "app/flash/uGxFlashInvoke.h"
#include "ratio_main.h"

namespace {

constexpr int kAttributes = 50000;
constexpr char kArguments[] = "<arguments><string>go</string></arguments>";

std::string Attribute(int i) { return " attribute" + std::to_string(i) + "=\"v\""; }

std::string CallOnOneElement() {
    std::string call = "<invoke name=\"f\" returntype=\"xml\"";
    for (int i = 0; i < kAttributes; ++i) call += Attribute(i);
    return call + ">" + kArguments + "</invoke>";
}

std::string CallOnManyElements() {
    std::string call = "<invoke name=\"f\" returntype=\"xml\">";
    call += kArguments;
    for (int i = 0; i < kAttributes; ++i) call += "<e" + Attribute(i) + "/>";
    return call + "</invoke>";
}

void Read(benchmark::State& state, const std::string& call) {
    for (auto _ : state) {
        const TFlashCall parsed = ParseFlashCall(call);
        if (parsed.Name != "f") state.SkipWithError("the call was not read");
        benchmark::DoNotOptimize(parsed);
    }
}

void FlashCallManyAttributes(benchmark::State& state) { Read(state, CallOnOneElement()); }
void FlashCallManyElements(benchmark::State& state) { Read(state, CallOnManyElements()); }

BENCHMARK(FlashCallManyAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(FlashCallManyElements)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return talvic::bench::RunWithRatios(
        argc, argv, {{"flash-call-attributes", "FlashCallManyAttributes", "FlashCallManyElements", 2}});
}
