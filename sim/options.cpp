/*
 * Turns the command line into Options, or refuses it with a reason. ParseOptions walks the
 * arguments once: Names recognises an option that takes a value, Value fetches it and moves the
 * index on, and the value is checked before it is stored. Conflicts between options are looked for
 * after the walk, so the order they were given in does not matter. NameOneFile is a separate step
 * on the parsed Options, as it has to look at the file system.
 */
#include "options.h"

#include <iterator>
#include <string_view>
#include <utility>

#include "number.h"
#include "output_file.h"

namespace sim {
namespace {

bool ParseByte(std::string_view text, std::uint8_t* value) {
  auto parsed = protocol::ParseUnsigned(text, 0);
  // Checked before the cast, which would turn 256 into 0; on failure *value keeps what it had.
  if (!parsed || *parsed > 0xFF) return false;
  *value = static_cast<std::uint8_t>(*parsed);
  return true;
}

bool ParseSpeed(std::string_view text, unsigned* speed) {
  auto parsed = protocol::ParseUnsigned(text, 10);
  // 0 is refused because Options::speed uses it for "not given"; 1000000 is the largest taken.
  if (!parsed || *parsed == 0 || *parsed > 1'000'000) return false;
  *speed = static_cast<unsigned>(*parsed);
  return true;
}

// The value of an option given as "--name VALUE" or "--name=VALUE"; advances i past it.
std::optional<std::string_view> Value(std::string_view name, int argc, char** argv, int& i) {
  std::string_view arg = argv[i];
  if (arg == name) {
    if (i + 1 >= argc) return std::nullopt;
    // Moving i on keeps the caller's loop from reading the value as an option of its own.
    return std::string_view(argv[++i]);
  }
  // Relies on Names having matched, so that '=' follows the name: "--rom=a02" loses 5 + 1
  // characters and gives "a02". "--rom=" gives an empty value, not nothing.
  return arg.substr(name.size() + 1);
}

// The test for '=' keeps a longer word, such as "--speedy", from passing for "--speed".
bool Names(std::string_view arg, std::string_view name) {
  return arg == name ||
         (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

bool FileName(std::string_view name, int argc, char** argv, int& i, std::string* path,
              std::string* error) {
  auto value = Value(name, argc, argv, i);
  // An empty path stands for "not set" in Options, so an empty name must not be stored as if it
  // were a file.
  if (!value || value->empty()) {
    *error = std::string(name) + " needs a file name";
    return false;
  }
  *path = std::string(*value);
  return true;
}

// What an option needs, and the value it was given instead, if there was one to name.
std::string Refused(std::string_view need, std::optional<std::string_view> value) {
  std::string said(need);
  if (value && !value->empty()) said += ": " + std::string(*value);
  return said;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, std::string* error) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "--version") {
      // A fresh Options drops what was given before and returns past the checks below; an unusable
      // argument earlier in the line has already ended the parsing with its error.
      Options only;
      (arg == "--help" ? only.help : only.version) = true;
      return only;
    }
    if (arg == "--fast") {
      options.fast = true;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--screen") {
      options.screen = true;
    } else if (arg == "--io") {
      options.io = true;
    } else if (arg == "--dots") {
      options.dots = true;
    } else if (Names(arg, "--rom")) {
      auto value = Value("--rom", argc, argv, i);
      std::optional<panel::Rom> rom = value ? panel::RomNamed(*value) : std::nullopt;
      if (!rom) {
        *error = Refused("--rom needs the character generator, a00 or a02", value);
        return std::nullopt;
      }
      options.rom = *rom;
    } else if (arg == "--deny-ioperm") {
      options.denyIoperm = true;
    } else if (Names(arg, "--control")) {
      auto value = Value("--control", argc, argv, i);
      if (!value || !ParseByte(*value, &options.control)) {
        *error = Refused("--control needs a byte, such as 0xC0", value);
        return std::nullopt;
      }
      // The byte alone cannot tell, since the one given may equal the default.
      options.controlGiven = true;
    } else if (Names(arg, "--speed")) {
      auto value = Value("--speed", argc, argv, i);
      if (!value || !ParseSpeed(*value, &options.speed)) {
        *error = Refused("--speed needs a whole number of times the real pace, such as 10", value);
        return std::nullopt;
      }
    } else if (Names(arg, "--svg")) {
      if (!FileName("--svg", argc, argv, i, &options.svgPath, error)) return std::nullopt;
    } else if (Names(arg, "--vcd")) {
      if (!FileName("--vcd", argc, argv, i, &options.vcdPath, error)) return std::nullopt;
    } else if (Names(arg, "--animation")) {
      if (!FileName("--animation", argc, argv, i, &options.animationPath, error))
        return std::nullopt;
    } else if (Names(arg, "--qemu-trace")) {
      if (!FileName("--qemu-trace", argc, argv, i, &options.qemuTrace, error)) return std::nullopt;
    } else {
      *error = "unknown argument: " + std::string(arg);
      return std::nullopt;
    }
  }
  // A speed other than 0 means that --speed was given, as ParseSpeed lets no 0 through.
  if (options.fast && options.speed != 0) {
    *error = "--fast and --speed exclude each other";
    return std::nullopt;
  }
  if (!options.qemuTrace.empty() && options.denyIoperm) {
    // The guest's own kernel grants or refuses the port, before anything reaches the trace.
    *error = "--deny-ioperm has no meaning with --qemu-trace: the guest's kernel grants the port";
    return std::nullopt;
  }
  return options;
}

std::optional<unsigned> PanelPace(const Options& options) {
  if (options.fast) return std::nullopt;
  // "--speed 10" gives 10; without the option the stored 0 becomes 1.
  return options.speed != 0 ? options.speed : 1;
}

// Each output takes a whole file of its own; a recorded boot may be the only copy of a fault
// seen once, so the trace is never opened for writing, by any name.
bool NameOneFile(const Options& options, std::string* error) {
  const std::pair<const char*, const std::string*> outputs[] = {
      {"--svg", &options.svgPath},
      {"--vcd", &options.vcdPath},
      {"--animation", &options.animationPath}};
  // Takes each pair once: picture with waveform, picture with animation, waveform with animation.
  for (auto first = std::begin(outputs); first != std::end(outputs); ++first) {
    for (auto second = first + 1; second != std::end(outputs); ++second) {
      const std::string& one = *first->second;
      const std::string& other = *second->second;
      // Unset outputs are passed over first, as SameFile would find two empty paths equal.
      if (one.empty() || other.empty() || !SameFile(one, other)) continue;
      *error =
          std::string(first->first) + " and " + second->first + " name the same file: " + other;
      return true;
    }
  }
  const std::string& trace = options.qemuTrace;
  for (const auto& [option, path] : outputs) {
    // The message gives both names when they differ, since a link can lead to the same file.
    if (trace.empty() || path->empty() || !SameFile(*path, trace)) continue;
    *error = std::string(option) + " and --qemu-trace name the same file: " +
             (*path == trace ? trace : *path + " and " + trace);
    return true;
  }
  return false;
}

}  // namespace sim
