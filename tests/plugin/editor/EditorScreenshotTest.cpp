#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::String environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? juce::String(value) : juce::String();
}

bool runCommand(const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (!process.start(command, juce::ChildProcess::wantStdErr))
        return false;
    process.readAllProcessOutput();
    return process.waitForProcessToFinish(60000) && process.getExitCode() == 0;
}

/** A spoken sentence with pink noise 20 dB below it, stereo at 48 kHz, made with espeak-ng and
    sox; an invalid file when either is missing. */
juce::File makeSpeechWithNoise(const juce::File& folder)
{
    const auto raw = folder.getChildFile("speech-raw.wav");
    const auto speech = folder.getChildFile("speech.wav");
    const auto noise = folder.getChildFile("noise.wav");
    const auto mixed = folder.getChildFile("speech-noise.wav");
    const bool made = runCommand({"espeak-ng", "-v", "en-us", "-s", "150", "-w", raw.getFullPathName(),
                                  "The quick brown fox jumps over the lazy dog."}) &&
                      runCommand({"sox", raw.getFullPathName(), "-r", "48000", "-c", "1", "-b", "32", "-e",
                                  "floating-point", speech.getFullPathName(), "pad", "0.25", "0.5", "norm", "-6"}) &&
                      runCommand({"sox", "-n", "-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point",
                                  noise.getFullPathName(), "synth", "4", "pinknoise", "norm", "-26"}) &&
                      runCommand({"sox", "-m", speech.getFullPathName(), noise.getFullPathName(), "-c", "2",
                                  mixed.getFullPathName(), "remix", "1", "1", "trim", "0", "3"});
    return made ? mixed : juce::File();
}

// The window on real audio for a person to look at: speech with noise played in real time through
// a "Downwards" stage that pulls the louder bins down. The frame is written as a PNG, by default
// beside the test binary; QUORLINTH_EDITOR_PNG names another file and QUORLINTH_SPEECH_WAV another
// input (the demo script passes both).
TEST(EditorScreenshot, SpeechAndNoiseThroughADownwardsStage)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("quorlinth-speech", "", false);
    folder.createDirectory();

    auto input = juce::File(environment("QUORLINTH_SPEECH_WAV"));
    if (environment("QUORLINTH_SPEECH_WAV").isEmpty())
        input = makeSpeechWithNoise(folder);
    double sampleRate = 48000.0;
    const auto samples = input.existsAsFile() ? test::readAudioFile(input, sampleRate) : juce::AudioBuffer<float>();
    folder.deleteRecursively();
    if (samples.getNumSamples() == 0)
        GTEST_SKIP() << "no speech: espeak-ng and sox are needed";

    QuorlinthAudioProcessor processor;
    auto& stage = *processor.stages[0];
    stage.parameters.type.setValueWithGesture(0.0f); // "Downwards"
    stage.parameters.applyTypeDefaults();
    stage.parameters.curves[SpectralDynamicsProcessor::thresholdCurve].setFlat(0.45f);
    processor.prepareToPlay(sampleRate, 512);

    test::RunningAudio audio(processor, test::fileLoop(samples), 512, true, sampleRate);
    auto editor = test::openEditor(processor);
    // Into the sentence, where speech and noise both show.
    const auto frame = test::paintFor(*editor, 1300);

    auto output = juce::File(environment("QUORLINTH_EDITOR_PNG"));
    if (environment("QUORLINTH_EDITOR_PNG").isEmpty())
        output =
            juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("editor-screenshot.png");
    output.getParentDirectory().createDirectory();
    output.deleteFile();
    {
        juce::FileOutputStream stream(output);
        ASSERT_TRUE(stream.openedOk()) << output.getFullPathName();
        juce::PNGImageFormat png;
        ASSERT_TRUE(png.writeImageToStream(frame, stream));
    }
    std::cout << "editor screenshot: " << output.getFullPathName() << std::endl;

    // The curves are there: the display holds lit pixels well away from the grid columns.
    int lit = 0;
    for (int y = 140; y < 560; y += 2)
        for (int x = 10; x < 790; x += 2)
            lit += frame.getPixelAt(x, y).getBrightness() > 0.3f;
    EXPECT_GT(lit, 200);
}
} // namespace
