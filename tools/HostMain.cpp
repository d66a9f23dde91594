// zarnak-host: loads a VST3 bundle by path and renders audio through it, headless, or shows its editor in a
// window while audio plays through it and saves a picture of the window.

#include "EditorWindow.h"
#include "FactoryInfo.h"
#include "HostSession.h"
#include "PresetChunks.h"
#include "TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

namespace
{
using namespace zarnak::host;

// Printed to stdout by main for -h or --help, and to stderr by run, with exit code 2, whenever
// parse fails.
constexpr const char* usage = R"(usage: zarnak-host BUNDLE.vst3 [options]
  -h, --help                  print this and exit (wherever it stands)
  --info                      print the factory, the description, the parameters (as loaded) and the programs
  --program NAME|INDEX        select a program
  --set NAME=TEXT             set a parameter (name or identifier) from its display text (e.g. --set mix=50)
  --set-normalised NAME=VALUE set a parameter (name or identifier) to a normalised value 0..1
  --bypass                    process with the plug-in bypassed
  --input FILE.wav            render this file (its rate and channel count)
  --signal sweep|drums|noise  render a generated signal (default: drums)
  --seconds S                 length of the generated signal (default 4)
  --rate HZ                   sample rate of the generated signal (default 48000)
  --channels 1|2              channels of the generated signal (default 2)
  --block N                   block size (default 512)
  --output FILE.wav           write the processed audio as 32-bit float WAV
  --load-state FILE           hand a state chunk (as --save-state writes it) to the plug-in before anything else
                              is changed; its state before and after tells whether it took it. Fails when it
                              reports an error, when its state stayed as it was and is not FILE's, and for a
                              VST3 preset file (one that starts with "VST3": not a state chunk)
  --save-state FILE           write the state chunk (as IComponent::getState) after rendering
  --screenshot FILE.png       open the editor in a window, play the signal through the plug-in in real time
                              (looped, for --seconds) and save a picture of the window at the end; uses the
                              display in DISPLAY, or a private Xvfb when none is set
  --window-size WxH           with --screenshot: the host asks for this window size once the window is open
                              (repeatable, in order); the size the plug-in accepts is printed
Without --input, --signal or --output nothing is rendered unless no other action was asked for.
)";

// Filled by parse. A default-constructed juce::File means the option was not given, and parse and
// run test for it by comparing with juce::File().
struct Options
{
    juce::File bundle;
    // render is not set by any one option; parse derives it at the end from which kinds of option
    // were seen.
    bool info = false, bypass = false, render = false;
    juce::String program;
    juce::StringArray textSettings, normalisedSettings;
    juce::File input, output, loadState, saveState, screenshot;
    // Resize requests for --screenshot, kept in command-line order; showEditor applies them one
    // after another.
    juce::Array<juce::Rectangle<int>> windowSizes;
    TestSignal signal = TestSignal::drums;
    double seconds = 4.0, rate = 48000.0;
    int channels = 2, block = 512;
};

// Writes the message to stderr with the tool's prefix and returns exit code 1, so a caller can
// simply return fail (...).
int fail (const juce::String& message)
{
    std::cerr << "zarnak-host: " << message << "\n";
    return 1;
}

// The bundle is always argv[1], resolved against the working directory, and options may follow in
// any order. A repeated scalar option keeps its last value. With no arguments it returns false and
// leaves error empty, so run prints only the usage; every other false carries a message in error.
bool parse (int argc, char** argv, Options& options, juce::String& error)
{
    if (argc < 2)
        return false;

    options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // explicitRender counts --input, --signal and --output; otherAction counts --info and
    // --save-state. Together they decide options.render after the loop.
    bool explicitRender = false, otherAction = false;

    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Consumes the next argument by advancing i. At the end of the list it sets error and
        // returns an empty string; the check after the if-chain then ends the parse before that
        // empty value matters.
        auto value = [&]() -> juce::String
        {
            if (i + 1 >= argc)
            {
                error = arg + " needs a value";
                return {};
            }
            return juce::String (argv[++i]);
        };
        // Relative paths resolve against the current working directory, as the bundle does.
        auto file = [&] { return juce::File::getCurrentWorkingDirectory().getChildFile (value()); };

        if (arg == "--info")
            options.info = otherAction = true;
        else if (arg == "--program")
            options.program = value();
        else if (arg == "--set")
            options.textSettings.add (value());
        else if (arg == "--set-normalised")
            options.normalisedSettings.add (value());
        else if (arg == "--bypass")
            options.bypass = true;
        else if (arg == "--input")
            options.input = file(), explicitRender = true;
        else if (arg == "--signal")
        {
            // An unknown signal name still counts as an explicit render, but the error set here
            // stops the parse straight after this argument.
            if (! parseTestSignal (value(), options.signal))
                error = "unknown signal (sweep, drums or noise)";
            explicitRender = true;
        }
        else if (arg == "--seconds")
            options.seconds = value().getDoubleValue();
        else if (arg == "--rate")
            options.rate = value().getDoubleValue();
        else if (arg == "--channels")
            options.channels = value().getIntValue();
        else if (arg == "--block")
            options.block = value().getIntValue();
        else if (arg == "--output")
            options.output = file(), explicitRender = true;
        else if (arg == "--load-state")
            options.loadState = file();
        else if (arg == "--save-state")
            options.saveState = file(), otherAction = true;
        else if (arg == "--screenshot")
            options.screenshot = file();
        else if (arg == "--window-size")
        {
            const auto text = value();
            // The x may be either case, since the last argument asks for a case-insensitive match.
            // Text without an x yields the whole text as width and 0 as height, which the range
            // check rejects. For example, "640x480" gives 640 and 480, and "800" gives 800 and 0.
            const auto width = text.upToFirstOccurrenceOf ("x", false, true).getIntValue();
            const auto height = text.fromFirstOccurrenceOf ("x", false, true).getIntValue();

            if (width < 1 || height < 1 || width > 10000 || height > 10000)
                error = "--window-size needs WIDTHxHEIGHT, each 1..10000";
            // Added even when out of range, because the error check below returns before the list
            // is used.
            options.windowSizes.add ({ width, height });
        }
        else
            error = "unknown option " + arg;

        if (error.isNotEmpty())
            return false;
    }

    // A render happens when one was asked for, or when neither --info nor --save-state was given.
    // So a bare bundle path renders the default drum signal, "--info" alone renders nothing, and
    // "--info --signal noise" renders.
    options.render = explicitRender || ! otherAction;

    // Checked after the loop so that the order of --window-size and --screenshot on the command
    // line does not matter.
    if (options.screenshot == juce::File() && ! options.windowSizes.isEmpty())
    {
        error = "--window-size needs --screenshot";
        return false;
    }

    // --screenshot plays audio in real time through the editor's session, and showEditor never
    // writes an output file.
    if (options.screenshot != juce::File() && options.output != juce::File())
    {
        error = "--output renders offline; it cannot be combined with --screenshot";
        return false;
    }

    // Seconds must be above 0. The same value also sets how long the editor stays open with
    // --screenshot.
    if (options.seconds <= 0.0 || options.seconds > 600.0 || options.rate < 8000.0 || options.rate > 384000.0
        || options.channels < 1 || options.channels > 2 || options.block < 1 || options.block > 65536)
    {
        error = "a value is out of range (seconds 0..600, rate 8000..384000, channels 1..2, block 1..65536)";
        return false;
    }

    return true;
}

// Writes to stdout the bundle's factory data, then the loaded plug-in's description, parameters
// and programs. If readFactoryInfo fails, the factory part is skipped silently and the rest still
// prints.
void printInfo (HostSession& session)
{
    FactoryInfo factory;
    juce::String error;

    if (readFactoryInfo (session.bundle(), factory, error))
    {
        std::printf ("factory: vendor \"%s\", url \"%s\", email \"%s\", flags %d\n", factory.vendor.toRawUTF8(),
                     factory.url.toRawUTF8(), factory.email.toRawUTF8(), factory.flags);

        for (const auto& entry : factory.classes)
            std::printf ("  class \"%s\" \"%s\" id %08X %08X %08X %08X, vendor \"%s\", version \"%s\", sdk \"%s\", "
                         "subcategories \"%s\", cardinality 0x%X, flags %u\n",
                         entry.category.toRawUTF8(), entry.name.toRawUTF8(), entry.classId[0], entry.classId[1],
                         entry.classId[2], entry.classId[3], entry.vendor.toRawUTF8(), entry.version.toRawUTF8(),
                         entry.sdkVersion.toRawUTF8(), entry.subCategories.toRawUTF8(),
                         static_cast<unsigned> (entry.cardinality), entry.classFlags);
    }

    const auto& d = session.description();
    auto& plugin = session.plugin();
    std::printf ("plug-in: \"%s\" by \"%s\", version \"%s\", category \"%s\", %d in / %d out, latency %d, "
                 "tail %g s, editor %s\n",
                 d.name.toRawUTF8(), d.manufacturerName.toRawUTF8(), d.version.toRawUTF8(), d.category.toRawUTF8(),
                 plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(), plugin.getLatencySamples(),
                 plugin.getTailLengthSeconds(), plugin.hasEditor() ? "yes" : "no");

    const auto& parameters = plugin.getParameters();
    std::printf ("parameters (%d):\n", parameters.size());

    // Each column as wide as its longest entry, counted in characters so that a name outside ASCII lines up too.
    struct Row
    {
        juce::String index, name, id, text;
        float value;
    };
    std::vector<Row> rows;
    int indexWidth = 0, nameWidth = 0, idWidth = 0, textWidth = 0;

    for (auto* parameter : parameters)
    {
        // Only a hosted parameter carries a host-side id; any other gets an empty id column.
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        const auto value = parameter->getValue();
        const Row row { juce::String (parameter->getParameterIndex()), parameter->getName (64),
                        hosted != nullptr ? hosted->getParameterID() : juce::String(),
                        parameter->getText (value, 64) + parameter->getLabel(), value };
        indexWidth = std::max (indexWidth, row.index.length());
        nameWidth = std::max (nameWidth, row.name.length());
        idWidth = std::max (idWidth, row.id.length());
        textWidth = std::max (textWidth, row.text.length());
        rows.push_back (row);
    }

    // The index is right-aligned and the other columns left-aligned, each padded to the width
    // found in the first pass.
    for (const auto& row : rows)
        std::printf ("  %s %s id %s %s (%.6f)\n", row.index.paddedLeft (' ', indexWidth).toRawUTF8(),
                     row.name.paddedRight (' ', nameWidth).toRawUTF8(), row.id.paddedRight (' ', idWidth).toRawUTF8(),
                     row.text.paddedRight (' ', textWidth).toRawUTF8(), row.value);

    std::printf ("programs (%d), current %d:\n", plugin.getNumPrograms(), plugin.getCurrentProgram());

    // Program names are listed by index, the same index that --program accepts.
    for (int index = 0; index < plugin.getNumPrograms(); ++index)
        std::printf ("  %2d %s\n", index, plugin.getProgramName (index).toRawUTF8());
}

// Each setting is NAME=TEXT, split at the first =, so the text may itself contain =. Settings
// apply in order, and the first failure stops the loop with the earlier settings still in effect.
bool applySettings (HostSession& session, const juce::StringArray& settings, bool normalised, juce::String& error)
{
    for (const auto& setting : settings)
    {
        const auto name = setting.upToFirstOccurrenceOf ("=", false, false);
        const auto text = setting.fromFirstOccurrenceOf ("=", false, false);
        auto* parameter = session.findParameter (name);

        // Without an = the whole setting becomes the name, so the contains check is needed to
        // refuse "mix" even when a parameter is called mix.
        if (parameter == nullptr || ! setting.contains ("="))
        {
            error = "no parameter for \"" + setting + "\"";
            return false;
        }

        // A normalised value is parsed as a float, so text that is not a number gives 0. Display
        // text goes through the plug-in's own parser. Either way the result is clamped, so
        // --set-normalised gain=1.5 sets 1.0.
        const auto value = normalised ? text.getFloatValue() : parameter->getValueForText (text);
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
        // Reports the value as the plug-in now renders it, which shows what the given text turned
        // into.
        std::printf ("set %s = %s\n", name.toRawUTF8(), parameter->getText (parameter->getValue(), 64).toRawUTF8());
    }

    return true;
}

// Accepts any format registerBasicFormats knows, not only WAV. The file's sample rate replaces
// rate, overriding --rate.
bool readInput (const juce::File& file, juce::AudioBuffer<float>& audio, double& rate, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        error = "cannot read " + file.getFullPathName();
        return false;
    }

    // The cap keeps the sample count within the int that AudioBuffer sizes take.
    if (reader->numChannels < 1 || reader->numChannels > 2 || reader->lengthInSamples > (1 << 28))
    {
        error = "the input must be mono or stereo and shorter than 2^28 samples";
        return false;
    }

    audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    // Reads the whole file from its first sample into the buffer at offset 0.
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    rate = reader->sampleRate;
    return true;
}

bool writeOutput (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, juce::String& error)
{
    // A juce::FileOutputStream on an existing file writes after its end, so the old file is
    // deleted first to avoid appending to it.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, static_cast<unsigned> (audio.getNumChannels()), 32, {}, 0));

    // On this path the stream is still owned by the unique_ptr and closes on return.
    if (writer == nullptr)
    {
        error = "cannot write WAV to " + file.getFullPathName();
        return false;
    }

    stream.release();  // the writer owns it now
    // The writer, and with it the stream, is destroyed on return, which completes the file.
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

void printLevels (const char* label, const juce::AudioBuffer<float>& audio)
{
    // Peak and RMS are converted to dBFS for printing, and a buffer holding NaN or infinity is
    // flagged.
    const auto levels = measureLevels (audio);
    std::printf ("%s peak %7.2f dBFS, RMS %7.2f dBFS%s\n", label, toDecibels (levels.peak), toDecibels (levels.rms),
                 levels.finite ? "" : " (NON-FINITE SAMPLES)");
}

// Hands the chunk in `file` to the plug-in and reports what the host can see of the outcome. A plug-in may refuse
// a state without saying so (a JUCE plug-in answers setState with success for any bytes it could read), so the
// host's only evidence is the state the plug-in reports before and after.
int loadState (HostSession& session, const juce::File& file)
{
    const auto path = file.getFullPathName();
    juce::MemoryBlock state;

    // A missing file and a read failure get the same message.
    if (! file.existsAsFile() || ! file.loadFileAsData (state))
        return fail ("cannot read " + path);

    const auto described = "the state in " + path + " (" + juce::String (state.getSize()) + " bytes)";

    // Checked before the plug-in is touched, so a preset file is refused without changing any
    // state.
    if (isPresetData (state.getData(), state.getSize()))
        return fail (path
                     + " is a VST3 preset file (it starts with \"VST3\"); --load-state takes a state chunk "
                       "as --save-state writes it; nothing changed");

    // The state is read before handing the chunk over, so there is something to compare against.
    // If it cannot be read, no comparison could mean anything, so nothing is handed over.
    const auto before = session.getComponentState();

    if (before.isEmpty())
        return fail ("cannot read the plug-in's state, so cannot tell whether it takes " + described
                     + "; nothing was handed over");

    // accepted is only the plug-in's own answer; the state read back straight after is the
    // evidence the checks below rely on.
    const auto accepted = session.setComponentState (state);
    const auto after = session.getComponentState();

    if (! accepted)
        return fail ("the plug-in reported an error on " + described + "; its state "
                     + (after == before ? "did not change" : "changed nevertheless"));

    // The same bytes before and after: either the plug-in refused the chunk, or the chunk holds the state it had,
    // which the comparison cannot tell from taking it.
    if (after == before)
    {
        // The state did not move and it differs from the file, so the chunk did not take, or means
        // the same state in other bytes: either way a failure.
        if (state != before)
            return fail (described
                         + " changed nothing: the plug-in refused it, or it restates the plug-in's "
                           "current state in other bytes");

        // The file already matched the plug-in's state byte for byte, so this counts as success.
        std::printf ("the plug-in holds %s, as it did before\n", described.toRawUTF8());
    }
    else if (after == state)
        std::printf ("%s taken by the plug-in\n", described.toRawUTF8());
    else
        std::printf ("%s taken by the plug-in: its state changed, and it now saves %zu bytes that differ from "
                     "the file\n",
                     described.toRawUTF8(), after.getSize());

    // An accepted chunk that changed the state counts as success even when the new state differs
    // from the file.
    return 0;
}

// Plays `audio` through the plug-in on an audio thread, block by block at the pace of real time, looping,
// while the editor is shown; resizes the window as asked and saves its picture at the end.
int showEditor (HostSession& session, const Options& options, const juce::AudioBuffer<float>& audio, double rate)
{
    juce::String error;
    auto window = EditorWindow::open (session.plugin(), error);

    if (window == nullptr)
        return fail (error);

    auto printSize = [] (const char* what, juce::Rectangle<int> size)
    { std::printf ("%s: window %d x %d\n", what, size.getWidth(), size.getHeight()); };
    // Prints the size the window has on opening, before any --window-size request.
    printSize ("editor opened", window->size());

    // Shared with the player thread, which reads stop and writes the other two; they are atomic
    // because the message thread reads them too.
    std::atomic<bool> stop { false }, nonFinite { false };
    std::atomic<long> blocksPlayed { 0 };

    std::thread player (
        [&]
        {
            const auto channels = audio.getNumChannels();
            const auto length = audio.getNumSamples();
            // Allocated once before the loop at the full block size; a short block uses only its
            // first count samples, so the loop itself allocates nothing.
            juce::AudioBuffer<float> block (channels, options.block);
            // For mono both entries point at channel 0; processBlock is told how many to use.
            float* pointers[2] { block.getWritePointer (0), block.getWritePointer (channels - 1) };
            const auto blockTime = std::chrono::duration<double> (options.block / rate);
            auto due = std::chrono::steady_clock::now();

            for (int start = 0; ! stop.load();)
            {
                // At the end of the audio count is the remainder. For example, 1000 samples in
                // blocks of 512 give 512, then 488, and start wraps back to 0.
                const auto count = std::min (options.block, length - start);

                for (int c = 0; c < channels; ++c)
                    block.copyFrom (c, 0, audio, c, start, count);

                // Processes in place on the block's memory, from this thread, while the message
                // thread pumps messages and resizes the window.
                session.processBlock (pointers, channels, count, options.bypass);

                // Any NaN or infinity in any block sets the flag for the rest of the run; nothing
                // clears it.
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < count; ++i)
                        if (! std::isfinite (block.getSample (c, i)))
                            nonFinite = true;

                ++blocksPlayed;
                start = start + count < length ? start + count : 0;
                // The deadline advances by the real duration of the samples just played. At 48000
                // Hz a block of 512 lasts about 10.7 ms, and the 488-sample remainder about 10.2
                // ms.
                due +=
                    std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime * count / options.block);

                // A thread that fell behind (a slow build, a busy machine) drops the lost time instead of racing to
                // catch up and starving the window.
                if (const auto now = std::chrono::steady_clock::now(); now > due)
                    due = now;

                std::this_thread::sleep_until (due);
            }
        });

    const auto runMs = static_cast<int> (options.seconds * 1000.0);
    // Each resize is preceded by a pause of runMs divided by one more than the number of sizes,
    // capped at 300 ms. For example, 4 s with two sizes gives pauses of 300 ms (not 1333).
    const auto pauseMs = options.windowSizes.isEmpty() ? 0 : juce::jmin (300, runMs / (options.windowSizes.size() + 1));

    for (const auto& wanted : options.windowSizes)
    {
        HostSession::pumpMessages (pauseMs);
        const auto size = window->resize (wanted.getWidth(), wanted.getHeight());
        std::printf ("asked for %d x %d: window %d x %d\n", wanted.getWidth(), wanted.getHeight(), size.getWidth(),
                     size.getHeight());
    }

    // Whatever the pauses left over, at least 100 ms, so a very short run still delivers the last
    // resize and a repaint before the capture. With 4 s and two sizes this is 4000 − 600 = 3400
    // ms.
    HostSession::pumpMessages (juce::jmax (100, runMs - pauseMs * options.windowSizes.size()));
    // Captured while the audio thread is still playing, so the picture shows the editor with
    // signal flowing through it.
    const auto picture = window->capture (error);

    // The player thread is stopped and joined before the window closes, so no block is processed
    // while the editor is torn down or after this function returns.
    stop = true;
    player.join();
    window.reset();

    std::printf ("played %ld blocks of %d at %g Hz while the editor was open%s\n", blocksPlayed.load(), options.block,
                 rate, nonFinite ? " (NON-FINITE SAMPLES)" : "");

    // A capture failure is reported only after the thread has stopped and the window has closed.
    if (! picture.isValid())
        return fail ("cannot capture the window: " + error);

    // Deleted first because juce::FileOutputStream would append to an existing file.
    options.screenshot.deleteFile();
    juce::FileOutputStream stream (options.screenshot);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (picture, stream))
        return fail ("cannot write " + options.screenshot.getFullPathName());

    std::printf ("wrote %s (%d x %d)\n", options.screenshot.getFullPathName().toRawUTF8(), picture.getWidth(),
                 picture.getHeight());
    return 0;
}

// Exit codes are 2 for a bad command line and 1 for any later failure. The steps run in a fixed
// order: load the plug-in, build the audio, set the layout, prepare, print info, load state,
// select the program, apply settings, play or render, and save state last.
int run (int argc, char** argv)
{
    Options options;
    juce::String error;

    if (! parse (argc, argv, options, error))
    {
        if (error.isNotEmpty())
            std::cerr << "zarnak-host: " << error << "\n";
        std::cerr << usage;
        return 2;
    }

    auto session = HostSession::load (options.bundle, error);

    if (session == nullptr)
        return fail (error);

    juce::AudioBuffer<float> audio;
    // Keeps --rate unless readInput replaces it with the input file's rate.
    double rate = options.rate;

    const auto window = options.screenshot != juce::File();

    // Audio is built for --screenshot too, since that option does not set render by itself.
    if (options.render || window)
    {
        if (options.input != juce::File())
        {
            if (! readInput (options.input, audio, rate, error))
                return fail (error);
        }
        else
        {
            // The sample count is seconds times rate; for example, 4 s at 48000 Hz gives 192000
            // samples.
            audio = makeTestSignal (options.signal, rate, options.channels, static_cast<int> (options.seconds * rate));
        }

        // The layout must be set before prepare, because setChannels works only while the plug-in
        // is inactive.
        if (! session->setChannels (audio.getNumChannels(), audio.getNumChannels()))
            return fail ("the plug-in refuses " + juce::String (audio.getNumChannels()) + " channels");
    }

    // Prepared even when nothing is played, at the rate the audio uses and the largest block it
    // will receive.
    session->prepare (rate, options.block);

    // As loaded: the plug-in reports what a program or a state changes with its next processing call, so the
    // host's copies of the values would lag behind after those.
    if (options.info)
        printInfo (*session);

    if (options.loadState != juce::File())
    {
        if (const auto result = loadState (*session, options.loadState); result != 0)
            return result;
    }

    if (options.program.isNotEmpty())
    {
        // All digits means an index, otherwise a program name. So "3" selects index 3 even if some
        // program is named "3".
        const auto index = options.program.containsOnly ("0123456789") ? options.program.getIntValue()
                                                                       : session->findProgram (options.program);

        // This check also catches the -1 that findProgram returns for an unknown name.
        if (index < 0 || index >= session->plugin().getNumPrograms())
            return fail ("no program \"" + options.program + "\"");

        session->selectProgram (index);
        std::printf ("program %d \"%s\"\n", index, session->plugin().getProgramName (index).toRawUTF8());
    }

    // Text settings come before normalised ones, and both come after the program, so a program
    // change cannot overwrite them.
    if (! applySettings (*session, options.textSettings, false, error)
        || ! applySettings (*session, options.normalisedSettings, true, error))
        return fail (error);

    // The editor path takes precedence over rendering; parse has already refused --output together
    // with --screenshot.
    if (window)
    {
        if (const auto result = showEditor (*session, options, audio, rate); result != 0)
            return result;
    }
    else if (options.render)
    {
        std::printf ("rendering %.3f s at %g Hz, %d channel(s), blocks of %d%s\n", audio.getNumSamples() / rate, rate,
                     audio.getNumChannels(), options.block, options.bypass ? ", bypassed" : "");
        printLevels ("in: ", audio);
        // Processes the buffer in place, so the out levels below are measured on the same buffer
        // that is written to the file.
        session->processInBlocks (audio, options.block, options.bypass);
        printLevels ("out:", audio);

        if (options.output != juce::File())
        {
            if (! writeOutput (options.output, audio, rate, error))
                return fail (error);
            std::printf ("wrote %s\n", options.output.getFullPathName().toRawUTF8());
        }
    }

    if (options.saveState != juce::File())
    {
        // Read last, after the program, the settings and any processing, so the saved chunk
        // reflects all of them.
        const auto state = session->getComponentState();

        // An empty state counts as a failure just as a failed write does.
        if (state.isEmpty() || ! options.saveState.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot save the state to " + options.saveState.getFullPathName());
        std::printf ("state saved to %s (%zu bytes)\n", options.saveState.getFullPathName().toRawUTF8(),
                     state.getSize());
    }

    return 0;
}
}  // namespace

int main (int argc, char** argv)
{
    // Help comes before everything else on the command line, before a display or a bundle is touched.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
        {
            std::cout << usage;
            return 0;
        }

    // Runs before any display is set up and before the framework starts.
    prepareXlibForWindows();

    // A window needs a display before the framework connects to one.
    std::unique_ptr<WindowDisplay> display;

    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--screenshot") == 0)
        {
            juce::String error;
            // display is declared before framework, so it outlives the framework and run, and is
            // destroyed after them.
            display = WindowDisplay::ensure (error);

            if (display == nullptr)
                return fail (error);
            break;
        }

    // The message thread and framework exist from here until main returns, covering the whole of
    // run.
    const FrameworkScope framework;
    const auto result = run (argc, argv);
    return result;
}
