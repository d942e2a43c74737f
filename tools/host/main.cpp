// quorlinth-host: a small headless VST3 host for inspecting and rendering through the plug-in.
#include "tools/host/HostSession.h"
#include "tools/host/Signals.h"

#include <iostream>
#include <map>

#if JUCE_WINDOWS
#include <fcntl.h>
#include <io.h>
#endif

namespace
{
// Printed for help and with every usage error; the exit codes it lists are the ones main, info and
// render return.
const char* const usage = R"(usage: quorlinth-host COMMAND BUNDLE [options]

Loads a VST3 bundle through JUCE's VST3 hosting, like a host application does.

Commands:
  info        identity, buses, accepted layouts and the latency at 48 kHz; with
              --layout IN/OUT/SIDECHAIN (each mono, stereo or off) only that layout
              is checked, and the exit code is 4 when the plug-in refuses it
  params      one line per parameter, tab separated: index, name, VST3 id, default
              (normalised), steps, discrete, automatable, bypass, text at 0, at the
              default and at 1 (VST3 carries no meta-parameter flag, so none is shown)
  render      process a file or a generated signal and print the latency and levels
  state-get   write the plug-in's state block to --out
  state-set   apply the state block from --in (as a host restoring a project does),
              then print whether the state changed; --out writes the resulting block

Options:
  --in FILE            input audio (render) or state block (state-set)
  --signal SIGNAL      generated input: sine[:HZ[:DBFS]] (default sine:1000:-6),
                       noise[:DBFS], impulse[:DBFS], silence
  --seconds S          length of a generated input (default 2)
  --channels N         main channels, 1 or 2 (default: the file's, or 2)
  --sidechain SRC      sidechain input: a file or a SIGNAL (same channels as main)
  --rate HZ            sample rate for generated signals (default 48000)
  --block N            block size (default 512)
  --set NAME=VALUE     set a parameter to a normalised value 0..1 (repeatable)
  --state FILE         apply this state block before anything else
  --compensate         drop the reported latency from the start of the output and
                       process that much extra silence, so output lines up with input
                       (the latency is read once processing has started)
  --offline            render as a host's export does: the plug-in is told the render
                       is not real time, so it runs nothing on its own between blocks
  --out FILE           processed audio (32-bit float WAV) or state block
  --component          state-get: write the VST3 component's bytes (with the wrapper's
                       private trailer) instead of the plug-in's own block
  --match TEXT         params: only parameters whose name contains TEXT
  --layout I/O/S       info: check one layout (see info)

render prints key=value lines (latency_samples, in_/out_ peak_dbfs, rms_dbfs,
nonfinite). Exit codes: 0 success, 1 failure, 2 usage, 3 output has NaN/inf samples,
4 layout refused.
)";

// Command-line state after parse: valueless flags become bools, every other option keeps its last
// value in values, and each --set is kept in order in sets.
struct Options
{
    juce::String command;
    juce::File bundle;
    // Keyed without the leading dashes, so "--in" is read back as "in".
    std::map<juce::String, juce::String> values;
    juce::StringArray sets;
    bool compensate = false;
    bool offline = false;
    bool component = false;

    // An absent key gives the fallback, but a key given with an empty value returns that empty
    // value.
    juce::String get(const juce::String& key, const juce::String& fallback = {}) const
    {
        const auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
    bool has(const juce::String& key) const { return values.count(key) > 0; }
};

// Reports on stderr and returns the general failure code 1, so callers can write return fail(...).
int fail(const juce::String& message)
{
    std::cerr << "quorlinth-host: " << message << std::endl;
    return 1;
}

bool parse(int argc, char** argv, Options& options, juce::String& error)
{
    juce::StringArray positional;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        // Only these three options take no value; they must be matched before the general "--"
        // branch.
        if (arg == "--compensate")
            options.compensate = true;
        else if (arg == "--component")
            options.component = true;
        else if (arg == "--offline")
            options.offline = true;
        else if (arg.startsWith("--"))
        {
            // Any other option consumes the next argument as its value, even one that itself
            // begins with "--".
            if (i + 1 >= argc)
            {
                error = arg + " needs a value";
                return false;
            }
            const juce::String value(argv[++i]);
            if (arg == "--set")
                options.sets.add(value);
            else
                options.values[arg.substring(2)] = value;
        }
        else
            positional.add(arg);
    }
    // Options may sit anywhere; exactly two other words must remain, the command first and the
    // bundle second.
    if (positional.size() != 2)
    {
        error = "expected COMMAND and BUNDLE";
        return false;
    }
    options.command = positional[0];
    // Relative bundle paths resolve against the working directory; absolute ones are kept as
    // given.
    options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile(positional[1]);
    return true;
}

juce::File fileOption(const Options& options, const juce::String& key)
{
    // An absent option resolves to the working directory itself, so callers check has() first.
    return juce::File::getCurrentWorkingDirectory().getChildFile(options.get(key));
}

bool applySets(qhost::HostSession& session, const Options& options, juce::String& error)
{
    for (const auto& assignment : options.sets)
    {
        // Only the first "=" splits and both sides are trimmed, so "Mix = 0.25" sets Mix to 0.25.
        const auto name = assignment.upToFirstOccurrenceOf("=", false, false).trim();
        const auto value = assignment.fromFirstOccurrenceOf("=", false, false).trim();
        // The character check rejects words such as "half" that getFloatValue would read as 0; the
        // range 0..1 is not checked here.
        if (name.isEmpty() || value.isEmpty() || !value.containsOnly("0123456789.eE+-"))
        {
            error = "--set expects NAME=VALUE with a normalised value, got \"" + assignment + "\"";
            return false;
        }
        // Assignments apply in the given order, so a later --set of the same name wins; the first
        // unknown name stops the rest.
        if (!session.setParameter(name, value.getFloatValue()))
        {
            error = "no parameter named \"" + name + "\"";
            return false;
        }
    }
    return true;
}

bool applyStateFile(qhost::HostSession& session, const juce::File& file, juce::String& error)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData(block))
    {
        error = "cannot read " + file.getFullPathName();
        return false;
    }
    // The file's bytes reach the plug-in's component as they are, the way a host restores a
    // project.
    session.setComponentState(block.getData(), block.getSize());
    return true;
}

juce::String layoutName(const juce::AudioChannelSet& set)
{
    // A disabled set is named explicitly instead of by its description.
    return set.isDisabled() ? juce::String("disabled") : set.getDescription();
}

int info(qhost::HostSession& session, const Options& options)
{
    const auto& d = session.description();
    std::cout << "name: " << d.name << "\nvendor: " << d.manufacturerName << "\nversion: " << d.version
              << "\ncategory: " << d.category << "\nformat: " << d.pluginFormatName << "\nfile: " << d.fileOrIdentifier
              << "\n";

    std::cout << "buses:\n";
    for (const auto& bus : session.buses())
        std::cout << "  " << (bus.isInput ? "input " : "output ") << bus.index << " \"" << bus.name << "\" "
                  << layoutName(bus.layout) << (bus.enabled ? ", enabled" : ", disabled") << "\n";

    if (options.has("layout"))
    {
        juce::StringArray parts;
        parts.addTokens(options.get("layout"), "/", "");
        // Default-constructed sets are disabled, so an "off" part simply leaves its slot as it is.
        juce::AudioChannelSet sets[3];
        for (int i = 0; i < 3; ++i)
        {
            const auto word = parts[i].trim().toLowerCase();
            if (word == "mono")
                sets[i] = juce::AudioChannelSet::mono();
            else if (word == "stereo")
                sets[i] = juce::AudioChannelSet::stereo();
            else if (word != "off" || parts.size() != 3)
                return fail("--layout expects IN/OUT/SIDECHAIN, each mono, stereo or off");
        }
        // Checked before any prepare, since supportsLayout only holds while the plug-in is not
        // prepared.
        const bool accepted = session.supportsLayout(sets[0], sets[1], sets[2]);
        std::cout << "layout " << options.get("layout") << ": " << (accepted ? "accepted" : "refused") << "\n";
        return accepted ? 0 : 4;
    }

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto off = juce::AudioChannelSet::disabled();
    std::cout << "layouts (main in / main out / sidechain):\n";
    // Four main pairings against three sidechain states make twelve lines, all checked while still
    // unprepared.
    for (const auto& main : {std::make_pair(mono, mono), std::make_pair(stereo, stereo), std::make_pair(stereo, mono),
                             std::make_pair(mono, stereo)})
        for (const auto& sidechain : {off, mono, stereo})
            std::cout << "  " << layoutName(main.first) << " / " << layoutName(main.second) << " / "
                      << layoutName(sidechain) << ": "
                      << (session.supportsLayout(main.first, main.second, sidechain) ? "accepted" : "refused") << "\n";

    juce::String error;
    // Prepared only after the layout checks: stereo, no sidechain, 512-sample blocks, with the
    // default settle time so the reported latency has arrived.
    if (!session.prepare(48000.0, 512, 2, 0, error))
        return fail(error);
    std::cout << "latency at 48 kHz: " << session.latency() << " samples\n";
    std::cout << "parameters: " << session.instance().getParameters().size() << "\n";
    return 0;
}

int params(qhost::HostSession& session, const Options& options)
{
    const auto match = options.get("match");
    for (const auto& p : session.parameters())
    {
        // A case-sensitive substring filter; an empty --match lists every parameter.
        if (match.isNotEmpty() && !p.name.contains(match))
            continue;
        // Defaults print with six decimals; the three value texts come last, at 0, at the default
        // and at 1.
        std::cout << p.index << '\t' << p.name << '\t' << p.vstId << '\t' << juce::String(p.defaultValue, 6) << '\t'
                  << p.numSteps << '\t' << (p.discrete ? "discrete" : "continuous") << '\t'
                  << (p.automatable ? "automatable" : "fixed") << '\t' << (p.bypass ? "bypass" : "-") << '\t'
                  << p.textAtMinimum << '\t' << p.textAtDefault << '\t' << p.textAtMaximum << '\n';
    }
    return 0;
}

bool loadSource(const juce::String& source, int channels, int numSamples, double rate, juce::AudioBuffer<float>& result,
                juce::String& error)
{
    // An existing file wins over a signal description, so a file named like a signal in the
    // working directory is read instead of generated.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(source);
    if (file.existsAsFile())
    {
        double fileRate = 0.0;
        juce::AudioBuffer<float> loaded;
        if (!qhost::signals::readAudioFile(file, loaded, fileRate, error))
            return false;
        // The file's own sample rate and length are kept; only the channel count is adapted.
        result = qhost::signals::withChannels(loaded, channels);
        return true;
    }
    return qhost::signals::generate(source, channels, numSamples, rate, result, error);
}

void printLevels(const char* prefix, const qhost::signals::Levels& levels)
{
    // Same formatting as the levels description in Signals.cpp, whose helper is private to that
    // file.
    auto db = [](double v) { return std::isfinite(v) ? juce::String(v, 2) : juce::String("-inf"); };
    std::cout << prefix << "_peak_dbfs=" << db(levels.peakDb()) << "\n"
              << prefix << "_rms_dbfs=" << db(levels.rmsDb()) << "\n"
              << prefix << "_nonfinite=" << levels.nonFinite << "\n";
}

int render(qhost::HostSession& session, const Options& options)
{
    juce::String error;
    juce::AudioBuffer<float> input;
    // 48000 for generated input; reading --in replaces it with the file's own rate.
    double rate = options.get("rate", "48000").getDoubleValue();
    // 0 means choose: the file's channel count capped at 2, or 2 for a generated signal.
    int channels = options.get("channels", "0").getIntValue();

    if (options.has("in"))
    {
        juce::AudioBuffer<float> loaded;
        if (!qhost::signals::readAudioFile(fileOption(options, "in"), loaded, rate, error))
            return fail(error);
        if (channels <= 0)
            channels = std::min(2, loaded.getNumChannels());
        input = qhost::signals::withChannels(loaded, channels);
    }
    else
    {
        if (channels <= 0)
            channels = 2;
        // Length is seconds times rate, rounded: the default 2 s at 48000 Hz gives 96000 samples.
        const int length = juce::roundToInt(options.get("seconds", "2").getDoubleValue() * rate);
        if (!qhost::signals::generate(options.get("signal", "sine:1000:-6"), channels, length, rate, input, error))
            return fail(error);
    }

    juce::AudioBuffer<float> sidechain;
    const bool hasSidechain = options.has("sidechain");
    // The sidechain gets the main channel count and, when generated, the input's length.
    if (hasSidechain && !loadSource(options.get("sidechain"), channels, input.getNumSamples(), rate, sidechain, error))
        return fail(error);

    // The state file goes in before prepare and the --set values after it, so explicit sets
    // override the loaded state.
    if (options.has("state") && !applyStateFile(session, fileOption(options, "state"), error))
        return fail(error);

    const int block = options.get("block", "512").getIntValue();
    // Checked only now because a file's rate is known only after it has been read.
    if (block <= 0 || rate <= 0.0)
        return fail("bad block size or sample rate");
    session.setOffline(options.offline);
    if (!session.prepare(rate, block, channels, hasSidechain ? channels : 0, error))
        return fail(error);
    if (!applySets(session, options, error))
        return fail(error);

    auto output = session.process(input, hasSidechain ? &sidechain : nullptr);

    // A plug-in may report its latency while it prepares or only once it processes, and the host
    // learns of it through its message loop: read it once processing has started and the loop has run.
    qhost::HostSession::pumpMessages(50);
    const int latency = session.latency();
    if (options.compensate && latency > 0)
    {
        juce::AudioBuffer<float> silence(channels, latency);
        silence.clear();
        // Processes L extra silent samples to collect what the plug-in still holds; the same
        // silent buffer feeds the sidechain when there is one.
        const auto tail = session.process(silence, hasSidechain ? &silence : nullptr);
        const int length = input.getNumSamples();
        // The output is shifted left by L: with N = 96000 and L = 256, aligned[0..95743] comes
        // from output[256..95999] and the last 256 samples from tail[0..255].
        const int fromOutput = std::max(0, length - latency);
        juce::AudioBuffer<float> aligned(output.getNumChannels(), length);
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
        {
            if (fromOutput > 0)
                aligned.copyFrom(ch, 0, output, ch, latency, fromOutput);
            if (length > fromOutput)
                aligned.copyFrom(ch, fromOutput, tail, ch, std::max(0, latency - length), length - fromOutput);
        }
        output = std::move(aligned);
    }

    // Printed as key=value lines for scripts; latency_ms uses the input's rate, so 256 samples at
    // 48000 Hz give 5.33.
    std::cout << "plugin=" << session.description().name << " " << session.description().version << "\n"
              << "sample_rate=" << rate << "\nblock=" << block << "\nchannels=" << channels
              << "\nsidechain_channels=" << (hasSidechain ? channels : 0)
              << "\nseconds=" << juce::String(input.getNumSamples() / rate, 3) << "\nlatency_samples=" << latency
              << "\nlatency_ms=" << juce::String(1000.0 * latency / rate, 2) << "\n";
    printLevels("in", qhost::signals::measure(input));
    // Measured after alignment, so only the samples that are written count towards exit code 3.
    const auto outLevels = qhost::signals::measure(output);
    printLevels("out", outLevels);

    if (options.has("out"))
    {
        if (!qhost::signals::writeWav(fileOption(options, "out"), output, rate, error))
            return fail(error);
        std::cout << "written=" << fileOption(options, "out").getFullPathName() << "\n";
    }
    return outLevels.nonFinite > 0 ? 3 : 0;
}

int stateGet(qhost::HostSession& session, const Options& options)
{
    juce::String error;
    // Checked first, so a missing --out fails before the plug-in is touched.
    if (!options.has("out"))
        return fail("state-get needs --out FILE");
    // A loaded state comes first so that --set values land on top of it.
    if (options.has("state") && !applyStateFile(session, fileOption(options, "state"), error))
        return fail(error);
    if (!options.sets.isEmpty())
    {
        // Parameter changes reach the processor with the next processed block.
        if (!session.prepare(48000.0, 512, 2, 0, error) || !applySets(session, options, error))
            return fail(error);
        // One silent 512-sample block at the rate just prepared carries the changes; release then
        // leaves the session unprepared again.
        juce::AudioBuffer<float> silence(2, 512);
        silence.clear();
        session.process(silence, nullptr);
        session.release();
    }
    // --component keeps the wrapper's trailer; otherwise only the processor's own block is
    // written.
    const auto block = options.component ? session.getComponentState() : session.getStateBlock();
    if (!fileOption(options, "out").replaceWithData(block.getData(), block.getSize()))
        return fail("cannot write " + fileOption(options, "out").getFullPathName());
    std::cout << "bytes=" << block.getSize() << "\n";
    return 0;
}

int stateSet(qhost::HostSession& session, const Options& options)
{
    juce::String error;
    if (!options.has("in"))
        return fail("state-set needs --in FILE");
    // The processor's block is compared before and after, so loading a state equal to the current
    // one prints changed=no.
    const auto before = session.getStateBlock();
    if (!applyStateFile(session, fileOption(options, "in"), error))
        return fail(error);
    const auto after = session.getStateBlock();
    std::cout << "changed=" << (before == after ? "no" : "yes") << "\nbytes=" << after.getSize() << "\n";
    // The block written is the one read back from the plug-in after loading, not the input file's
    // bytes.
    if (options.has("out") && !fileOption(options, "out").replaceWithData(after.getData(), after.getSize()))
        return fail("cannot write " + fileOption(options, "out").getFullPathName());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
#if JUCE_WINDOWS
    // Lines end in a bare newline on every platform: scripts and tests read this output.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // Help is recognised only as the first argument; with no arguments at all usage is shown and
    // exit code 2 returned.
    if (argc < 2 || juce::String(argv[1]) == "--help" || juce::String(argv[1]) == "-h" ||
        juce::String(argv[1]) == "help")
    {
        std::cout << usage;
        return argc < 2 ? 2 : 0;
    }

    Options options;
    juce::String error;
    if (!parse(argc, argv, options, error))
    {
        std::cerr << "quorlinth-host: " << error << "\n\n" << usage;
        return 2;
    }
    // Commands are checked before JUCE starts or the bundle loads, so an unknown command exits
    // without loading anything.
    const juce::StringArray commands{"info", "params", "render", "state-get", "state-set"};
    if (!commands.contains(options.command))
    {
        std::cerr << "quorlinth-host: unknown command \"" << options.command << "\"\n\n" << usage;
        return 2;
    }

    // Starts JUCE's GUI and message infrastructure, which the hosted plug-in and pumpMessages run
    // on, and keeps it alive until main returns.
    const juce::ScopedJuceInitialiser_GUI juce;
    int result = 1;
    {
        // The session lives in this inner scope so the plug-in is destroyed before the JUCE
        // initialiser shuts down.
        auto session = qhost::HostSession::load(options.bundle, error);
        if (session == nullptr)
            return fail(error);
        if (options.command == "info")
            result = info(*session, options);
        else if (options.command == "params")
            result = params(*session, options);
        else if (options.command == "render")
            result = render(*session, options);
        else if (options.command == "state-get")
            result = stateGet(*session, options);
        else
            result = stateSet(*session, options);
    }
    std::cout.flush();
    return result;
}
