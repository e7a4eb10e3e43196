// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Options.h"

#include "cli/Messages.h"
#include "platform/FileStream.h"
#include "platform/IntParse.h"
#include "platform/PathParts.h"
#include "timeline/FinalCutProXml.h"

#include <algorithm>
#include <unistd.h>
#include <string_view>

namespace {

using wave::TFormKind;

// Turns the words of a command line into a TOptions. ParseArguments walks the words once: options
// are looked up in kOptions and stored by their row's Set function, while plain operands and words
// that read as corrections are collected aside. Rules between options are checked only after the
// walk, since options may stand in any order. Then one word becomes the correction, unless a form
// or -i was given, and the remaining operands become the files. What a Set function raises is
// rethrown as EUsageError with the option and its value in front.
QString Text(const QByteArray& word) { return QString::fromUtf8(word); }

void SetForm(TOptions& o, TFormKind kind) { o.Form.Kind = kind; }

// A form whose value is its correction: the value's bytes, as given.
template <TFormKind Kind>
void SetParsedForm(TOptions& o, const QByteArray& v) {
  o.Form = wave::ParseForm(Kind, v);
}

// Rows that share a group exclude each other, so "--smooth" with "--smooth-separate" is refused,
// and so is "-h" with "--help". A Set function runs while the words are still being read and can
// rely only on options further left.
constexpr TOptionRow kOptions[] = {
    {"--frames", TValueKind::Required, "form", SetParsedForm<TFormKind::Frames>},
    {"--to", TValueKind::Required, "form", SetParsedForm<TFormKind::To>},
    {"--like", TValueKind::Required, "form", SetParsedForm<TFormKind::Like>},
    {"--ratio", TValueKind::Required, "form", SetParsedForm<TFormKind::Ratio>},
    {"--ppm", TValueKind::Required, "form", SetParsedForm<TFormKind::Ppm>},
    {"--sync", TValueKind::Required, "form", SetParsedForm<TFormKind::Sync>},
    {"--align-to", TValueKind::Required, "form",
     [](TOptions& o, const QByteArray& v) {
       SetForm(o, TFormKind::Align);
       // Each --align-to opens a new camera and --same-camera adds to the last one: "--align-to A
       // --same-camera B --align-to C" gives {{A, B}, {C}}.
       o.AlignTo.push_back({platform::TPath::FromBytes(v)});  // read when the run starts
     }},
    {"--same-camera", TValueKind::Required, "same-camera",
     [](TOptions& o, const QByteArray& v) {
       // With no camera open there is no back() to add to, so the order on the command line
       // matters here.
       if (o.AlignTo.empty()) throw EUsageError(SameCameraFirstText());
       o.AlignTo.back().push_back(platform::TPath::FromBytes(v));
     }},
    {"--ref-stream", TValueKind::Required, "ref-stream",
     [](TOptions& o, const QByteArray& v) {
       const int stream = platform::StrToInt(Text(v));
       // Stream 0 is accepted; a negative number is raised like a word that is no number.
       if (stream < 0) throw platform::EConvertError(Text(v));
       o.RefStream = stream;
     }},
    {"--threads", TValueKind::Required, "threads",
     [](TOptions& o, const QByteArray& v) {
       const int threads = platform::StrToInt(Text(v));
       // Zero is refused too; leaving the option out is what keeps Threads unset.
       if (threads < 1) throw platform::EConvertError(Text(v));
       o.Threads = threads;
     }},
    {"--align-separate", TValueKind::None, "align-separate",
     [](TOptions& o, const QByteArray&) { o.AlignSeparate = true; }},
    {"--keep-timecode", TValueKind::None, "keep-timecode",
     [](TOptions& o, const QByteArray&) { o.KeepTimecode = true; }},
    {"--mux", TValueKind::Required, "mux",
     [](TOptions& o, const QByteArray& v) { o.MuxDir = platform::TPath::FromBytes(v); }},
    {"--no-timecode-guess", TValueKind::None, "no-timecode-guess",
     [](TOptions& o, const QByteArray&) { o.NoTimecodeGuess = true; }},
    {"--timeline", TValueKind::Required, "timeline",
     [](TOptions& o, const QByteArray& v) {
       using TKind = TOptions::TTimelineKind;
       static constexpr std::pair<const char*, TKind> kEndings[] = {
           {".xml", TKind::Fcp7}, {".fcpxml", TKind::Fcpxml}, {".otio", TKind::Otio}, {".mlt", TKind::Mlt}};
       // Lower-cased to match the table, so "Day.FCPXML" is taken as ".fcpxml".
       const QByteArray ext = platform::ExtractFileExt(platform::TPath::FromBytes(v)).Bytes().toLower();
       const auto kind = std::find_if(std::begin(kEndings), std::end(kEndings), [&](const auto& e) { return ext == e.first; });
       if (kind == std::end(kEndings)) throw EUsageError(TimelineExtensionText());
       const platform::TPath path = platform::TPath::FromBytes(v);
       // Only the path is compared: one form may be written twice, to two different files.
       if (std::any_of(o.Timelines.begin(), o.Timelines.end(), [&](const auto& t) { return t.Path == path; }))
         throw EUsageError(SameTimelineTwiceText(path.Display()));
       o.Timelines.push_back({path, kind->second});
     }},
    {"--fcpxml-version", TValueKind::Required, "fcpxml-version",
     [](TOptions& o, const QByteArray& v) {
       // Whether an .fcpxml timeline is there to use the version is known only once all words are
       // read, so ParseArguments checks that later.
       if (!timeline::kFcpxmlVersions.contains(Text(v))) throw EUsageError(FcpxmlVersionText(Text(v)));
       o.FcpxmlVersion = Text(v);
     }},
    {"--smooth", TValueKind::Optional, "smooth",
     [](TOptions& o, const QByteArray& v) { o.Smooth = wave::SmoothWindowOf(v); }},
    {"--smooth-separate", TValueKind::Optional, "smooth",
     [](TOptions& o, const QByteArray& v) {
       // A bare option arrives with a null value, as TValueKind::Optional never takes the next
       // word.
       o.Smooth = wave::SmoothWindowOf(v);
       o.SmoothSeparate = true;
     }},
    {"--plan", TValueKind::None, "plan", [](TOptions& o, const QByteArray&) { o.Plan = true; }},
    {"--plain", TValueKind::None, "plain", [](TOptions& o, const QByteArray&) { o.Plain = true; }},
    {"--progress", TValueKind::None, "progress", [](TOptions& o, const QByteArray&) { o.Progress = true; }},
    {"-o", TValueKind::Required, "output",
     [](TOptions& o, const QByteArray& v) { o.OutputDir = platform::TPath::FromBytes(v); }},
    {"-i", TValueKind::None, "info", [](TOptions& o, const QByteArray&) { o.Info = true; }},
    {"-h", TValueKind::None, "help", [](TOptions& o, const QByteArray&) { o.Help = true; }},
    {"--help", TValueKind::None, "help", [](TOptions& o, const QByteArray&) { o.Help = true; }},
    {"--version", TValueKind::None, "version", [](TOptions& o, const QByteArray&) { o.Version = true; }},
};

// Names must match whole: an abbreviation such as "--fram" finds no row and gives null.
const TOptionRow* Find(const QByteArray& name) {
  for (const TOptionRow& row : kOptions)
    if (name == row.Name) return &row;
  return nullptr;
}

// A word that reads as a millisecond correction ("-250", "+100", "-$FA").
bool ReadsAsCorrection(const QByteArray& word) {
  // Asks the same StrToInt that later converts the correction, so a word accepted here cannot fail
  // there.
  try {
    platform::StrToInt(Text(word));
    return true;
  } catch (const platform::EConvertError&) {
    return false;
  }
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const TOptionRow> OptionTable() { return kOptions; }

TOptions ParseArguments(const std::vector<QByteArray>& words) {
  TOptions options;
  // The option given for each group so far.
  std::vector<std::pair<std::string_view, QByteArray>> given;
  std::vector<QByteArray> operands;
  std::vector<QByteArray> corrections;  // operands that began with '-' or '+' and read as corrections
  bool onlyOperands = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const QByteArray& word = words[i];
    // A lone "-" is an operand, and after "--" so is every word, which lets a file name begin with
    // '-'. Words without a leading '-', such as "100", are sorted out only after the walk.
    if (onlyOperands || word == "-" || !word.startsWith('-')) {
      operands.push_back(word);
      continue;
    }
    if (word == "--") {
      onlyOperands = true;
      continue;
    }
    // Tried before the table, so "-250" is never reported as an unknown option. A value such as
    // the "-1" of "--frames -1" does not get here, because its option has already consumed it.
    if (ReadsAsCorrection(word)) {
      corrections.push_back(word);
      continue;
    }
    // "--frames=-1" and "--frames -1" alike; a value may begin with '-'.
    const qsizetype equals = word.startsWith("--") ? word.indexOf('=') : -1;
    // For "--frames=-1" the '=' is at 8, giving the name "--frames" and the value "-1". Only words
    // with two dashes are split, so "-o=DIR" is looked up whole and found unknown.
    const QByteArray name = equals < 0 ? word : word.left(equals);
    const TOptionRow* row = Find(name);
    if (!row) throw EUsageError(UnknownOptionText(Text(word)));
    QByteArray value;  // null: none given
    if (equals >= 0) {
      if (row->Value == TValueKind::None) throw EUsageError(UnknownOptionText(Text(word)));
      value = word.mid(equals + 1);
    } else if (row->Value == TValueKind::Required) {
      // The next word is taken whatever it looks like, even "--". An optional value is not fetched
      // this way: in "--smooth 20" the 20 stays an operand.
      if (++i >= words.size()) throw EUsageError(NeedsValueText(Text(name)));
      value = words[i];
    }
    // The first entry of the group speaks for all of them, since a group gets further entries only
    // under the same name.
    const auto earlier = std::find_if(given.begin(), given.end(), [&](const auto& g) { return g.first == row->Group; });
    // --align-to names one camera each time it is given, --same-camera one
    // more of its recordings, --timeline one form.
    const bool again = earlier != given.end() && earlier->second == name &&
                       (name == "--align-to" || name == "--same-camera" || name == "--timeline");
    // The group decides first: "--frames 1 --frames 2" is told as more than one form, "--plan
    // --plan" as given twice, and "--smooth --smooth-separate" as two that do not go together.
    if (earlier != given.end() && !again) {
      if (std::string_view(row->Group) == "form") throw EUsageError(OneFormOnlyText(Text(name)));
      if (earlier->second == name) throw EUsageError(OnceOnlyText(Text(name)));
      throw EUsageError(TogetherText(Text(earlier->second), Text(name)));
    }
    given.emplace_back(row->Group, name);
    try {
      row->Set(options, value);
    } catch (const platform::Exception& e) {
      // EUsageError is a platform::Exception as well, so the usage errors raised in the table also
      // get the option and value in front.
      throw EUsageError(QStringLiteral("%1 %2: %3").arg(Text(name), Text(value), e.Message()));
    }
  }
  // Comes before the checks below so that "--help" alone does not ask for files; a bad word
  // anywhere on the line has still been refused.
  if (options.Help || options.Version) return options;

  const bool hasForm = options.Form.Kind != TFormKind::Milliseconds;
  if (options.Info && options.OutputDir) throw EUsageError(InfoWithOutputText());
  if (options.Info && (options.Plain || options.Plan || options.Smooth || hasForm || !corrections.empty()))
    throw EUsageError(InfoWithCorrectionText());
  // These options act on a measurement, which only --align-to asks for. --same-camera needs no
  // line here, as its row already insists on an earlier --align-to.
  if (options.Form.Kind != TFormKind::Align) {
    if (options.RefStream) throw EUsageError(NeedsAlignToText(QStringLiteral("--ref-stream")));
    if (options.AlignSeparate) throw EUsageError(NeedsAlignToText(QStringLiteral("--align-separate")));
    if (options.Threads) throw EUsageError(NeedsAlignToText(QStringLiteral("--threads")));
    if (options.KeepTimecode) throw EUsageError(NeedsAlignToText(QStringLiteral("--keep-timecode")));
    if (options.NoTimecodeGuess) throw EUsageError(NeedsAlignToText(QStringLiteral("--no-timecode-guess")));
    if (options.MuxDir) throw EUsageError(NeedsAlignToText(QStringLiteral("--mux")));
    if (!options.Timelines.empty()) throw EUsageError(NeedsAlignToText(QStringLiteral("--timeline")));
  }
  const bool fcpxml = std::any_of(options.Timelines.begin(), options.Timelines.end(),
                                  [](const auto& t) { return t.Kind == TOptions::TTimelineKind::Fcpxml; });
  // "1.10" is also the default, so giving it explicitly without an .fcpxml timeline passes.
  if (options.FcpxmlVersion != QLatin1String("1.10") && !fcpxml) throw EUsageError(FcpxmlVersionWithoutFcpxmlText());
  // --plan writes nothing, so no timeline either.
  if (options.Plan && !options.Timelines.empty()) throw EUsageError(TogetherText(QStringLiteral("--plan"), QStringLiteral("--timeline")));
  if (hasForm && !corrections.empty()) throw EUsageError(OneFormOnlyText(Text(corrections.front())));
  if (corrections.size() > 1) throw EUsageError(OneFormOnlyText(Text(corrections[1])));
  // By now there is at most one correction word, and none beside a form.
  if (!options.Info && !hasForm) {
    // The correction: the one word that reads as one, or else the first operand.
    QByteArray ms;
    if (!corrections.empty()) {
      ms = corrections.front();
    } else {
      if (operands.empty()) throw EUsageError(NeedsCorrectionText());
      // The operand is removed so that the rest are files: "100 a.wav b.wav" gives 100 ms and two
      // files. Where the correction was forgotten, the first file name lands here and fails in
      // StrToInt.
      ms = operands.front();
      operands.erase(operands.begin());
    }
    try {
      options.Form.Milliseconds = platform::StrToInt(Text(ms));
    } catch (const platform::EConvertError& e) {
      throw EUsageError(e.Message());
    }
  }
  for (const QByteArray& operand : operands) options.Files.push_back(platform::TPath::FromBytes(operand));
  // Holds for -i too, which skips the correction but still needs something to read.
  if (options.Files.empty()) throw EUsageError(NeedsFilesText());
  if (options.MuxDir) {
    // Refused before any file is read: a day's measurement would be lost.
    if (!platform::IsFolder(*options.MuxDir) || ::access(options.MuxDir->Bytes().constData(), W_OK | X_OK) != 0)
      throw EUsageError(NoMuxFolderText(options.MuxDir->Display()));
    *options.MuxDir = platform::IncludeTrailingDelimiter(*options.MuxDir);
  }
  if (options.OutputDir) {
    if (!platform::IsFolder(*options.OutputDir))
      throw EUsageError(NoOutputFolderText(options.OutputDir->Display()));
    *options.OutputDir = platform::IncludeTrailingDelimiter(*options.OutputDir);
  }
  return options;
}
