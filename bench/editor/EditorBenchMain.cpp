#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

// Components and fonts need the framework's GUI state; the benches run on this, the message thread.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    ::benchmark::Initialize (&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
