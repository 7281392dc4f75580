/*
 * Turns the arguments of the `run` subcommand into a job. CLI11 writes simple options straight
 * into the job while it parses; options that need conversion wait as strings in `Texts` until
 * `complete` makes paths, settings and timed changes of them. The option callbacks hold references
 * to the job, the texts and the choice tables, so these must outlive the parse. Bad input ends in
 * an exception with a message, while a request for help prints it and yields no job.
 */
#include "Host/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

#include "Host/Error.h"
#include "Platform/Folders.h"

namespace qvapo::host {
namespace {

constexpr uint32_t kMaxChannels = 16;  // what a wave file may have
// Bounds the buffers that the run allocates per call: with 16 channels of 4-byte floats, a million
// frames take 64 MB.
constexpr uint32_t kMaxCallFrames = 1'000'000;

template <class Value>
using Choices = std::vector<std::pair<std::string, Value>>;

const Choices<ContainerKind> kKinds = {{"lfx", ContainerKind::LFX},  {"sfx", ContainerKind::SFX},
                                       {"gfx", ContainerKind::GFX},  {"mfx", ContainerKind::MFX},
                                       {"efx", ContainerKind::EFX},  {"osfx", ContainerKind::OSFX},
                                       {"omfx", ContainerKind::OMFX}};

const Choices<EndpointFormFactor> kFormFactors = {
    {"speakers", Speakers}, {"headphones", Headphones}, {"microphone", Microphone},
    {"headset", Headset},   {"spdif", SPDIF},           {"hdmi", DigitalAudioDisplayDevice}};

// The callback keeps references to `choices` and `target`, so both must live until parsing is
// over; `name` and `words` are copied because they may end with this call. Without the option,
// `target` keeps its default.
template <class Value>
void addChoice(CLI::App& command, const std::string& name, const Choices<Value>& choices, Value& target,
               const std::string& help) {
    std::string words;
    for (const auto& choice : choices)
        words += (words.empty() ? "" : "|") + choice.first;
    const auto choose = [&choices, &target, name, words](const std::string& word) {
        const auto found = std::ranges::find(choices, word, &Choices<Value>::value_type::first);
        // This is no CLI::ParseError, so it passes the catch clauses of `parseCommandLine` and
        // reaches the caller unchanged.
        if (found == choices.end())
            fail(name, ": '", word, "' is not one of ", words);
        target = found->second;
    };
    command.add_option_function<std::string>(name, choose, help)->type_name(words);
}

/// An option that may be given many times, with one argument each time.
template <class Value>
CLI::Option* addRepeatable(CLI::App& command, const std::string& name, std::vector<Value>& target,
                           const std::string& form, const std::string& help) {
    // A vector option would otherwise go on taking the arguments after its first one, for example
    // the IN.wav that follows `--set KEY=i4:1`.
    return command.add_option(name, target, help)->type_name(form)->allow_extra_args(false);
}

// Both ends of the range are allowed. The empty description keeps the range out of the help text.
void addNumber(CLI::App& command, const std::string& name, uint32_t& target, uint32_t lowest,
               uint32_t highest, const std::string& help) {
    command.add_option(name, target, help)
        ->type_name("N")
        ->check(CLI::Range(lowest, highest).description(""));
}

/// Arguments are bytes on Linux, and text in the ANSI code page on Windows.
std::filesystem::path pathOf(const std::string& argument) {
    // This function is no template, so the branch that is not taken must still compile on either
    // platform.
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>)
        return argument;
    else
        return toPath(widen(argument));
}

/// What needs more work once all arguments are known.
struct Texts {
    // `dll` and `loopback` stay empty if not given and become empty paths, which the job reads as
    // "none".
    std::string input, output, dll, loopback;
    std::vector<std::string> settings, settingsFiles, changes;
};

void describeRun(CLI::App& command, Job& job, Texts& texts) {
    // Names without dashes are positional and are filled in the order of their declaration, so the
    // input has to be added before the output.
    command.add_option("IN.wav", texts.input, "PCM or 32-bit float")->required()->type_name("");
    command.add_option("OUT.wav", texts.output, "32-bit float, of the input's rate and length")
        ->required()
        ->type_name("");
    addChoice(command, "--kind", kKinds, job.kind, "The effect slot; default mfx");
    addChoice(command, "--endpoint", kFormFactors, job.endpoint.formFactor, "The endpoint; default speakers");
    addNumber(command, "--hardware", job.endpoint.hardware, 0, APOINFO_APOINFO_HW_TOTAL - 1,
              "Hardware identifier; default 53, the generic device");
    addNumber(command, "--config", job.endpoint.config, 0, UINT32_MAX, "Configuration identifier; default 0");
    // The delimiter splits one argument, so `3,7` gives two entries; giving the option again adds
    // to them.
    addRepeatable(command, "--modules", job.modules, "ID,ID,...",
                  "These modules in place of the device's chain")
        ->delimiter(',');
    // Zero is refused here and for --frames, because in the job it means that the option was not
    // given.
    addNumber(command, "--out-channels", job.outChannels, 1, kMaxChannels,
              "Output channels; default as the input");
    addNumber(command, "--frames", job.callFrames, 1, kMaxCallFrames,
              "Frames per processing call; default 10 ms");
    addRepeatable(command, "--set", texts.settings, "KEY=TYPE:VALUE",
                  "Stored before initialisation; overrides --settings");
    addRepeatable(command, "--settings", texts.settingsFiles, "FILE",
                  "One KEY=TYPE:VALUE a line; # starts a comment");
    addRepeatable(command, "--at", texts.changes, "SECONDS:KEY=TYPE:VALUE",
                  "Changed while running; SECONDS:relock unlocks and locks again, as a restart does");
    command.add_option("--loopback", texts.loopback, "What the render endpoint plays meanwhile")
        ->type_name("REF.wav");
    // `excludes` looks the other option up by name, so --modules must already have been added.
    command.add_option("--dll", texts.dll, "Windows build: take the container from this DLL")
        ->type_name("PATH")
        ->excludes("--modules");
    command.footer(
        "KEY is {GUID},pid or a key's name, with ,pid where the name covers several.\n"
        "TYPE is bool (true, false), i4, ui4, r4, r4[] (comma-separated) or str.\n"
        "docs/settings.md lists the keys.");
}

void complete(Job& job, const Texts& texts) {
    job.input = pathOf(texts.input);
    job.output = pathOf(texts.output);
    job.loopback = pathOf(texts.loopback);
    job.dll = pathOf(texts.dll);
    // The microphone alone makes a capture endpoint; a headset counts as a render endpoint here.
    job.endpoint.flow = job.endpoint.formFactor == Microphone ? eCapture : eRender;
    // Files come before the --set values, wherever they stand on the command line, because a later
    // value replaces an earlier one: with 1 in a file and 2 in --set, the container finds 2.
    for (const std::string& file : texts.settingsFiles)
        std::ranges::move(readSettingsFile(pathOf(file)), std::back_inserter(job.settings));
    std::ranges::transform(texts.settings, std::back_inserter(job.settings), parseSetting);
    std::ranges::transform(texts.changes, std::back_inserter(job.changes), parseTimedChange);
    // The run takes changes from the front, so they must ascend in time. The sort is stable so
    // that changes at the same second keep the order in which they were given.
    std::ranges::stable_sort(job.changes, {}, &TimedChange::seconds);
}

}  // namespace

std::optional<Job> parseCommandLine(int argc, const char* const* argv) {
    CLI::App app("Plays the part of Windows' audio engine for QVAPO, over wave files.", "qvapo-host");
    // Otherwise CLI11 on Windows would take an argument that starts with a slash, such as a path,
    // for an option.
    app.allow_windows_style_options(false);
    CLI::App& command = *app.add_subcommand("run", "Runs a wave file through a container");
    Job job;
    Texts texts;
    describeRun(command, job, texts);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError and so has to be caught first. The subcommand's help
        // is printed even if the question was asked without `run`, since the options are declared
        // there.
        std::cout << command.help(app.get_name());
        return std::nullopt;
    } catch (const CLI::ParseError& error) {
        fail(error.what(), " (see qvapo-host --help)");
    }
    // The subcommand is not marked as required, so an empty command line parses without an error
    // and is caught here, before `complete` works on empty texts.
    if (!command.parsed())
        fail("usage: qvapo-host run IN.wav OUT.wav [options] (see qvapo-host --help)");
    complete(job, texts);
    return job;
}

}  // namespace qvapo::host
