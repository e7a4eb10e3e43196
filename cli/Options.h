// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// varnelo-cli's command line: its options as one table, and the parser over
// it. Options may stand anywhere until "--", as GNU programs take them; a
// word that reads as a millisecond correction ("-250", "-$FA") is the
// correction; any other word beginning with "-" is an option or a usage
// error, never a file name. Words stay bytes: file names need not be UTF-8.

#include "platform/Errors.h"
#include "platform/Path.h"
#include "wave/correct/CopyRequest.h"
#include "wave/correct/CorrectionForms.h"

#include <QByteArray>

#include <optional>
#include <span>
#include <vector>

struct TOptions {
  bool Help = false;
  bool Version = false;
  bool Info = false;
  bool Plain = false;
  bool Plan = false;
  bool Progress = false;  // --progress: progress as lines on standard error
  // --smooth[=MS]: the search window on each side of an edit;
  // --smooth-separate places each file's edits on its own rather than with
  // its take's.
  std::optional<wave::TTimeValue> Smooth;
  bool SmoothSeparate = false;
  wave::TCorrectionForm Form;
  // Each camera: what --align-to REF named (its recording, or a folder of
  // its clips), then what each --same-camera after it named (more of its
  // recordings or folders); --ref-stream their audio stream;
  // --align-separate measures each file alone rather than with its take.
  std::vector<std::vector<platform::TPath>> AlignTo;
  std::optional<int> RefStream;
  bool AlignSeparate = false;
  // --threads N: how many threads measure a day of several references (by
  // default one for each core); the results do not depend on it.
  std::optional<int> Threads;
  // --keep-timecode: the copy's bext TimeReference stays the take's, rather
  // than the clip's start timecode plus the measured offset.
  bool KeepTimecode = false;
  // --no-timecode-guess: a day is searched whole even where the takes' and
  // the clips' timecodes say where each take lies.
  bool NoTimecodeGuess = false;
  // --timeline FILE, as often as there are forms to write: after the
  // copies, the day as one editor's sequence, its form from the name's
  // ending: ".xml" FCP 7 XML, ".fcpxml" FCPXML, ".otio" OpenTimelineIO,
  // ".mlt" MLT XML.
  enum class TTimelineKind { Fcp7, Fcpxml, Otio, Mlt };
  struct TTimelineFile {
    platform::TPath Path;
    TTimelineKind Kind = TTimelineKind::Fcp7;
  };
  std::vector<TTimelineFile> Timelines;
  // --fcpxml-version V: the FCPXML version written ("1.10", "1.11", "1.13").
  QString FcpxmlVersion = QStringLiteral("1.10");
  std::optional<platform::TPath> OutputDir;  // ends with '/'
  // --mux DIR: each clip a take was placed on written again into DIR with
  // the synced sound (ends with '/').
  std::optional<platform::TPath> MuxDir;
  std::vector<platform::TPath> Files;
};

// A command line that cannot be run: nothing is read or written (exit 2).
class EUsageError : public platform::Exception {
public:
  using Exception::Exception;
};

// How an option takes its value.
enum class TValueKind {
  None,      // a switch: "--plain"
  Required,  // "--frames K", "--frames=K", "-o DIR"
  Optional,  // only as "--smooth=MS"
};

struct TOptionRow {
  const char* Name;       // "--frames", "-o"
  TValueKind Value;
  // Options of one group stand for one choice: at most one of them, once.
  const char* Group;
  // Takes the option's value into the options (raising for a bad value).
  void (*Set)(TOptions& options, const QByteArray& value);
};

// Every option varnelo-cli has.
std::span<const TOptionRow> OptionTable();

// The options of a command line (argv without the program's name). Raises
// EUsageError for anything that cannot be run; --help and --version come
// back set, with nothing else checked.
TOptions ParseArguments(const std::vector<QByteArray>& words);
