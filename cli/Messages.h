// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// varnelo-cli's texts for the user, all in one place, in the current
// language. The wave core's errors come formatted from their own layer.

#include <QString>

// The usage lines, and the whole help that --help prints after them.
QString UsageText();
QString HelpText();

// Usage errors.
QString OneFormOnlyText(const QString& option);   // a second correction form
QString OnceOnlyText(const QString& option);      // the same option again
QString TogetherText(const QString& option, const QString& other);  // two of one choice
QString NeedsValueText(const QString& option);
QString UnknownOptionText(const QString& word);
QString InfoWithOutputText();
QString InfoWithCorrectionText();
QString NeedsCorrectionText();
QString NeedsFilesText();
QString NoOutputFolderText(const QString& folder);
QString NeedsAlignToText(const QString& option);  // an option of --align-to without it
QString SameCameraFirstText();                    // --same-camera before any --align-to
QString TimelineExtensionText();                  // --timeline FILE of no form's ending
QString SameTimelineTwiceText(const QString& file);  // --timeline FILE given twice
QString FcpxmlVersionText(const QString& version);  // --fcpxml-version of another version
QString FcpxmlVersionWithoutFcpxmlText();           // --fcpxml-version without an .fcpxml timeline

// Progress and reports.
QString LoadingText();
QString AligningText();
// The alignment's module is not where it is looked for, or does not load
// (`why`: the system's reason; empty where it was not found).
QString AlignModuleMissingText(const QString& module, const QString& folder, const QString& why);
QString WindowLeftOutText(const QString& program, const QString& file, double at, double score);
// A copy whose clip has no start timecode: its TimeReference stays the take's.
QString NoStartTimecodeText(const QString& program, const QString& file, const QString& clip);
QString ChunksText();
QString AlreadyOfTheLengthText(const QString& program, const QString& file);
QString SameNameAsEarlierCopyText(const QString& earlierSource);
QString InterruptedText(const QString& program, const QString& file);
// A day of clips (several --align-to, or a folder): a file of a folder that
// is no clip; a folder with none; a take's match beside the one its copy
// follows, of the same camera or (with its drift against the copy) of
// another; a match passed over for a clearly better one of the same
// moment; a clip no take was placed on.
QString PassedOverText(const QString& program, const QString& file, const QString& why);
QString NoClipInFolderText(const QString& folder);
// The offset line; `clip` empty where only one reference was given.
QString OffsetLineText(const QString& program, const QString& file, const QString& clip, const QString& offset);
QString OtherCameraText(const QString& program, const QString& file, const QString& clip, const QString& offset,
                        const QString& drift);
QString PassedOverMatchText(const QString& program, const QString& file, const QString& clip, const QString& better);
QString NoTakeMatchedText(const QString& program, const QString& clip);
// --timeline: a clip of another picture rate than the timeline's; a take
// that matched no clip; a copy placed on the nearest frame, `ms` off its
// start (a take already of its length, whose source stands in the timeline
// itself, or of a coding whose silence is not known); a timeline not
// written for a copy that was not.
QString OtherRateClipText(const QString& program, const QString& clip, const QString& rate, const QString& timeline);
QString LeftOutOfTimelineText(const QString& program, const QString& file);
QString NearestFrameText(const QString& program, const QString& file, const QString& ms);
QString TimelineNotWrittenText(const QString& program, const QString& timeline);
// The takes' timecode against a camera's clips: the median of their errors,
// its spread and over how many takes; a take off that by more than a frame.
QString RecorderOffText(const QString& program, const QString& camera, const QString& seconds, const QString& spread,
                        int takes);
QString TakeOffTheDayText(const QString& program, const QString& take, const QString& seconds);
// A take placed on a clip by the timecodes alone; and where no other clip
// of its camera gave the camera's clock, that the copy keeps the take's.
QString TimecodeOnlyText(const QString& program, const QString& clip);
// --mux: a copy of a coding the synced clip's PCM track cannot hold; the
// folder that is not one to write in; the synced clips left unwritten.
QString UnmuxableCodingText(const QString& take, int bits);
QString NoMuxFolderText(const QString& folder);
QString MuxNotWrittenText(const QString& program, const QString& folder);
QString TimecodeOnlyOwnClockText(const QString& program, const QString& clip);
