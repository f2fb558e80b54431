#include "driver/check_run.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/conference_line.h"
#include "base/config_tables.h"
#include "base/cp437.h"
#include "base/failures.h"
#include "console/report.h"
#include "driver/driver.h"
#include "driver/failure_reason.h"
#include "driver/phases.h"
#include "fileio/dos_names.h"
#include "fileio/file_services.h"
#include "fileio/text_files.h"
#include "host/file_system.h"
#include "input/config_check.h"
#include "input/input_files.h"
#include "output/display_files.h"
#include "output/group_selection.h"
#include "store/record_store.h"

namespace arealist {
namespace {

enum class Severity { kWarning, kError };

// The most bytes of a header file's line read at once.
constexpr std::size_t kHeaderPiece = 4096;

struct Finding {
  std::string where;  // the file, as it was found, or the program's name
  int line = 0;       // 0: the file as a whole
  Severity severity = Severity::kWarning;
  std::string text;
};

// What the run's report shows for `failure`, thrown while `errorContext` was the work
// in progress.
std::string screenText(const std::exception& failure, const std::string& errorContext) {
  if (const auto* service = dynamic_cast<const ServiceFailure*>(&failure)) {
    return "the run shows \"" + eCodeMessage(service->eCode(), service->element()) + "\"";
  }
  if (const auto* input = dynamic_cast<const FatalInputFailure*>(&failure)) {
    return "the run shows \"" + input->failureText() + "\"";
  }
  return "the run reports error " + std::to_string(errorNumberOfFailure(failure)) + " with \"" +
         errorContext + "\"";
}

// Line `element` of the current group's selection, as a ConferenceLine.
std::string selectedLine(GroupSelection& selection, std::int16_t element) {
  std::string line(static_cast<std::size_t>(kConferenceLineLength), ' ');
  selection.readLine(element, line);
  return line;
}

std::string conferenceName(std::string_view line) {
  std::string name(line.substr(0, static_cast<std::size_t>(kConferenceNameWidth)));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

std::string countOf(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

class BoardCheck {
 public:
  BoardCheck(HostFileSystem& files, MemoryPool& memory)
      : files_(files), services_(files), textFiles_(files), memory_(memory), store_(memory) {
    // The files a display file may not take the place of, as the run keeps them.
    keepHeaderFilesUnwritten(textFiles_);
  }

  int run(std::ostream& out, const CheckOptions& options) {
    locateInputFiles();
    readInputFiles();
    checkHeaderFiles();
    checkDisplayFiles();
    std::vector<std::string> plan = makePlan(options);
    write(out);
    if (!options.quiet) {
      for (const std::string& line : plan) {
        out << escapeControlBytes(line) << '\n';
      }
    }
    out << std::flush;
    return exitStatus();
  }

 private:
  // Runs one of the run's own steps; a failure it throws becomes an error at
  // `where`:`line`. False when it failed.
  bool step(const std::string& where, int line, const std::string& errorContext,
            const std::function<void()>& work) {
    try {
      work();
      return true;
    } catch (const FatalInputFailure& failure) {
      addError(where, failure.place().lineNumber > 0 ? failure.place().lineNumber : line,
               inputErrorText(failure, errorContext));
    } catch (const std::exception& failure) {
      addError(
          where, line,
          failureReason(failure, errorContext, files_) + "; " + screenText(failure, errorContext));
    }
    services_.closeAll();
    textFiles_.closeAll();
    return false;
  }

  std::string inputErrorText(const FatalInputFailure& failure, const std::string& errorContext) {
    return failureReason(failure, errorContext, files_) + "; " + screenText(failure, {});
  }

  // A format error of AREALIST.CFG with the BAD LINE text the run shows for it; the
  // first is the one at which a run stops.
  static std::string formatErrorText(const ConfigFormatError& error, bool first) {
    return "format error, " + error.cause + "; the run shows \"BAD LINE: " + error.badLine +
           "\" for the line \"" + error.wholeLine + "\"" + (first ? "; a run stops here" : "");
  }

  void addError(const std::string& where, int line, std::string text) {
    findings_.push_back({where, line, Severity::kError, std::move(text)});
  }
  void addWarning(int line, std::string text) {
    findings_.push_back({configWhere(), line, Severity::kWarning, std::move(text)});
  }
  void addWarnings(const std::vector<ConfigFinding>& found) {
    for (const ConfigFinding& finding : found) {
      addWarning(finding.lineNumber, finding.text);
    }
  }

  std::string configWhere() const {
    return paths_.ConfigFilePath.empty() ? std::string("AREALIST.CFG") : paths_.ConfigFilePath;
  }

  // Each file is looked for, also when one before it was not found.
  void locateInputFiles() {
    for (const InputFileName& input : kInputFiles) {
      std::string& path = paths_.pathOf(input.file);
      step(input.name, 0, locatingContext(input.name),
           [&] { path = locateKeptInputFile(services_, files_, textFiles_, input.name); });
    }
  }

  // The files found, read by the run's own reading phases in their order, each in
  // the phase's context; AREALIST.CFG read on past its format errors.
  void readInputFiles() {
    ReadingParts parts{services_,        textFiles_, store_,  paths_, board_,
                       boardFileHandle_, config_,    &trace_, {}};
    for (const ReadingPhase& phase : kReadingPhases) {
      if (!readyToRead(phase.file)) {
        continue;
      }
      const bool read =
          step(paths_.pathOf(phase.file), 0, phase.errorContext, [&] { phase.work(parts); });
      switch (phase.file) {
        case InputFile::kBoard:
          boardRead_ = read;
          break;
        case InputFile::kConfiguration:
          configRead_ = read;
          checkConfiguration();
          break;
        case InputFile::kDescriptions:
          descriptionsRead_ = read;
          if (descriptionsRead_ && configRead_) {
            addWarnings(checkIncludesAgainstBoard(trace_, config_, board_.MaxConference,
                                                  [this](int n) { return named(n); }));
          }
          break;
      }
    }
  }

  // Whether `file` was found and what its reading needs is there: CONFDESC.DAT needs
  // the board's highest conference and the store set up as a run sets it up.
  bool readyToRead(InputFile file) {
    if (paths_.pathOf(file).empty()) {
      return false;
    }
    return file != InputFile::kDescriptions || (boardRead_ && setUpStore());
  }

  bool setUpStore() {
    std::int32_t budget = 0;
    if (!setStoreMemoryAside(memory_, budget)) {
      addError("arealist", 0, "the memory pool did not give the conference store's memory back");
      return false;
    }
    return step("arealist", 0, {}, [&] {
      std::int16_t eCode = 0;
      store_.storeControl(kStoreSetUp, kConferenceStore, budget, kHighestElement, eCode);
      if (eCode > 0) {
        failWithECode(eCode);
      }
    });
  }

  // What the reading of AREALIST.CFG noted, as findings.
  void checkConfiguration() {
    // Every format error, each where it stands; the checks below pass over the slots
    // of the malformed lines, and the others are checked as a run would take them.
    for (const ConfigFormatError& error : trace_.formatErrors) {
      addError(paths_.ConfigFilePath, error.lineNumber,
               formatErrorText(error, &error == &trace_.formatErrors[0]));
    }
    configSound_ = configRead_ && trace_.formatErrors.empty();
    addWarnings(checkConfigurationLines(trace_, config_));
    if (configRead_ && config_.OutputCount == 0) {
      addWarning(0, "no OUTFILE= line is read: the run writes no display file");
    }
    for (const ConfigLineRead& line : trace_.linesRead) {
      const bool output = line.kind == ConfigLineKind::kOutput;
      if (line.kind == ConfigLineKind::kPassedOver) {
        continue;
      }
      (output ? outputLines_ : groupLines_)[line.slot] = line.number;
      if (line.malformed) {
        (output ? malformedOutputs_ : malformedGroups_).insert(line.slot);
      }
    }
  }

  bool soundOutput(std::int16_t k) const { return malformedOutputs_.count(k) == 0; }
  bool soundGroup(std::int16_t g) const { return malformedGroups_.count(g) == 0; }

  bool named(int conference) {
    std::string line(static_cast<std::size_t>(kConferenceLineLength), ' ');
    std::int16_t length = 0;
    std::int16_t eCode = 0;
    store_.storeGet(length, kConferenceStore,
                    static_cast<std::int16_t>(conference + kConferenceElementBase), line, eCode);
    return eCode == 0 && length > 0;
  }

  // Whether header file `name` is there; a failure to look is an error at `line`.
  bool headerThere(const std::string& name, int line, const std::string& errorContext) {
    bool there = false;
    step(configWhere(), line, errorContext, [&] { there = headerFileExists(services_, name); });
    return there;
  }

  // Reads header file `name` through, in pieces, as the writer copies it: a file that
  // opens but cannot be read fails the run as well.
  void checkHeaderReads(const std::string& name, int line, const std::string& errorContext) {
    if (!checkedHeaders_.insert(name).second) {
      return;
    }
    step(configWhere(), line, errorContext, [&] {
      TextInput& header = textFiles_.openInput(name);
      while (!header.atEnd()) {
        header.readPiece(kHeaderPiece);
      }
      textFiles_.closeInput(header);
    });
  }

  void checkHeaderFiles() {
    if (!configRead_) {
      return;
    }
    std::string firstPath;
    for (std::int16_t k = 1; k <= config_.OutputCount; ++k) {
      if (!soundOutput(k)) {
        continue;
      }
      const OutputSpec& output = outputOf(k);
      if (firstPath.empty()) {
        firstPath = output.path;
      }
      const std::string context = writingContext(output.path);
      std::string top;
      step(configWhere(), outputLines_[k], context,
           [&] { top = topHeaderFile(services_, isRipPath(output.path)); });
      if (!top.empty()) {
        checkHeaderReads(top, outputLines_[k], context);
      }
    }
    for (std::int16_t g = 1; g <= config_.GroupCount; ++g) {
      const std::string& letter = groupOf(g).headerLetter;
      if (letter.empty() || !soundGroup(g)) {
        continue;
      }
      const std::string name = "AREALIST." + letter;
      const int line = groupLines_[g];
      // The writer copies it into every display file; the first one meets a failure.
      const std::string context = firstPath.empty() ? std::string() : writingContext(firstPath);
      if (!headerThere(name, line, context)) {
        missingHeaders_.insert(g);
        // Appended piece by piece: GCC 12 takes the sum of these strings for an
        // overlapping copy (a false -Wrestrict in a plain Release build).
        std::string warning = "\"";
        warning.append(kHeaderOption).append(letter).append("\" names ").append(name);
        warning.append(", which is not in the working directory; the group is listed without it");
        addWarning(line, std::move(warning));
      } else if (!firstPath.empty()) {
        checkHeaderReads(name, line, context);
      }
    }
  }

  // Each display file: its host path, another output line of the same file, and
  // whether a new file can be begun beside it (given up at once).
  void checkDisplayFiles() {
    if (!configRead_) {
      return;
    }
    DosNames names(files_);
    struct FirstOutput {
      int line;
      std::string dosName;
    };
    std::map<std::string, FirstOutput> firstOf;
    for (std::int16_t k = 1; k <= config_.OutputCount; ++k) {
      if (!soundOutput(k)) {
        continue;
      }
      const OutputSpec& output = outputOf(k);
      const int line = outputLines_[k];
      ResolvedName resolved = names.resolve(output.path);
      hostPaths_[k] = resolved.path;
      const std::string same = resolved.path.empty() ? output.path : resolved.path;
      auto [first, isNew] = firstOf.insert({same, {line, output.path}});
      if (!isNew) {
        addWarning(line, "this OUTFILE= names the same file as line " +
                             std::to_string(first->second.line) + " (" + same +
                             "): it is written twice, and the later one stays");
        // The run writes it again by this line's own name, which may fail where the
        // first name did not (C:\WC30\\DISP for C:\WC30\DISP).
        if (output.path == first->second.dosName) {
          continue;
        }
      }
      step(configWhere(), line, writingContext(output.path),
           [&] { textFiles_.checkOutput(output.path); });
    }
  }

  // The plan, when all three files were read and the configuration is sound; the
  // groups' empty warnings on the way, also beside format errors.
  std::vector<std::string> makePlan(const CheckOptions& options) {
    std::vector<std::string> plan;
    if (!configRead_ || !descriptionsRead_) {
      return plan;
    }
    if (!configSound_) {
      step("arealist", 0, {}, [&] { planGroups(options, plan); });
      return {};
    }
    int namedCount = 0;
    for (int n = 0; n <= board_.MaxConference; ++n) {
      namedCount += named(n) ? 1 : 0;
    }
    plan.push_back("board \"" + board_.BoardName + "\": highest conference " +
                   std::to_string(board_.MaxConference) + ", " +
                   countOf(namedCount, "named conference", "named conferences"));
    for (std::int16_t k = 1; k <= config_.OutputCount; ++k) {
      plan.push_back(displayFilePlan(k));
    }
    step("arealist", 0, {}, [&] { planGroups(options, plan); });
    return plan;
  }

  std::string displayFilePlan(std::int16_t k) {
    const OutputSpec& output = outputOf(k);
    std::string line =
        "display file " + std::to_string(k) + ": " + namedWithHostPath(output.path, hostPaths_[k]);
    line += asksForColour(output.optionText) ? ": colour" : ": plain";
    if (isRipPath(output.path)) {
      line += ", RIP entries";
    }
    if (asksForClearScreen(output.optionText)) {
      line += ", a clear-screen code first";
    }
    std::string top;
    step(configWhere(), outputLines_[k], {},
         [&] { top = topHeaderFile(services_, isRipPath(output.path)); });
    return line + (top.empty() ? ", the board's name framed at the top" : ", top header " + top);
  }

  void planGroups(const CheckOptions& options, std::vector<std::string>& plan) {
    GroupSelection selection(store_);
    for (std::int16_t g = 1; g <= config_.GroupCount; ++g) {
      if (!soundGroup(g)) {
        continue;
      }
      const GroupSpec& group = groupOf(g);
      const std::int16_t count = selectGroupLines(config_, g, board_.MaxConference, selection);
      if (count == 0) {
        addWarning(groupLines_[g], groupName(config_, g) + " will list no conference");
      }
      std::string header = "no header file";
      if (!group.headerLetter.empty() && missingHeaders_.count(g) == 0) {
        header = "header AREALIST." + group.headerLetter;
      }
      plan.push_back(groupName(config_, g) + ": " + header + ", " +
                     (group.sortFlag == kTrue ? "sorted by name" : "in number order") + ", " +
                     countOf(count, "conference", "conferences"));
      for (std::int16_t element = 1; options.verbose && element <= count; ++element) {
        const std::string line = selectedLine(selection, element);
        std::string number = std::to_string(conferenceLineNumber(line));
        plan.push_back("  " + std::string(4 - std::min<std::size_t>(4, number.size()), ' ') +
                       number + "  " + conferenceName(line));
      }
    }
  }

  void write(std::ostream& out) {
    // The configuration's findings in the order of its lines, after those of the
    // other files.
    auto configFirst =
        std::stable_partition(findings_.begin(), findings_.end(),
                              [&](const Finding& f) { return f.where != configWhere(); });
    std::stable_sort(configFirst, findings_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    for (const Finding& finding : findings_) {
      std::string line = finding.where;
      if (finding.line > 0) {
        line += ':';
        line += std::to_string(finding.line);
      }
      line += finding.severity == Severity::kError ? ": error: " : ": warning: ";
      out << escapeControlBytes(line + finding.text) << '\n';
    }
  }

  int exitStatus() const {
    bool warned = false;
    for (const Finding& finding : findings_) {
      if (finding.severity == Severity::kError) {
        return kCheckFailed;
      }
      warned = true;
    }
    return warned ? kCheckWarned : kCheckClean;
  }

  const OutputSpec& outputOf(std::int16_t k) const {
    return config_.OutputSpecs.at(static_cast<std::size_t>(k));
  }
  const GroupSpec& groupOf(std::int16_t g) const {
    return config_.GroupSpecs.at(static_cast<std::size_t>(g));
  }

  HostFileSystem& files_;
  FileServices services_;
  TextFiles textFiles_;
  MemoryPool& memory_;
  RecordStore store_;

  InputFilePaths paths_;
  BoardConfiguration board_;
  std::int16_t boardFileHandle_ = 0;
  Configuration config_;
  ConfigurationTrace trace_;
  bool boardRead_ = false;
  // AREALIST.CFG was read (with or without format errors), and read without one.
  bool configRead_ = false;
  bool configSound_ = false;
  bool descriptionsRead_ = false;
  // The line of each OUTFILE= and GROUP= slot, and each display file's host path.
  std::map<int, int> outputLines_;
  std::map<int, int> groupLines_;
  std::map<int, std::string> hostPaths_;
  std::set<std::string> checkedHeaders_;
  // The slots of the malformed OUTFILE= and GROUP= lines, and the groups whose header
  // file is not there.
  std::set<int> malformedOutputs_;
  std::set<int> malformedGroups_;
  std::set<int> missingHeaders_;

  std::vector<Finding> findings_;
};

}  // namespace

int runCheck(HostFileSystem& files, MemoryPool& memory, std::ostream& out,
             const CheckOptions& options) {
  // Large: the configuration tables and the store are the run's own.
  auto check = std::make_unique<BoardCheck>(files, memory);
  return check->run(out, options);
}

}  // namespace arealist
