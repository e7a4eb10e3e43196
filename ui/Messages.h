// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's own messages to the user, all in one place, in the current
// language. The captions of the controls stand with the form that places
// them; the file and wave errors come formatted from their own layers.

#include <QString>

#include <cstdint>

// A copy asked for while no destination folder is set; a form whose value
// is empty.
QString NoDestinationMessage();
QString NoValueMessage();

// A job's progress and its end, in the status bar.
QString ProcessingMessage(int percent);
QString FinishedMessage();

// A form's value that names no file where the form compares with one.
QString NoSuchCameraFileMessage(const QString& value);

// A folder typed into the folder chooser that does not exist.
QString NoSuchFolderMessage(const QString& typed);

// The plan line: what WAV作成 would write (the change in frames and in
// seconds, one edit in every `every` frames, the copy's name), and a
// file already of its length.
QString PlanMessage(std::int64_t frames, const QString& seconds, std::uint64_t every, const QString& copy);
QString AlreadyOfTheLengthMessage();
// A copy synced to the camera's sound in which no frame changes (it carries
// the camera's timecode).
QString NoFrameChangedMessage(const QString& copy);
// The measurement against the camera's sound: under way, and its result as
// --plan states it ("+2.499987", "-38.0").
QString AligningMessage(int percent);
QString AlignmentMessage(double offsetSeconds, double driftPpm);
// varnelo-cli, which measures, cannot be started; a file it cannot be
// given (its name is not UTF-8).
QString NoCommandLineMessage(const QString& program, const QString& why);
QString NameNotTextMessage(const QString& file);

// The day window: its table's headers, how a take was found, and each
// row's state; its progress and its end.
QString DayColumnTitle(int column);
QString FoundByText(const QString& foundBy);
QString SyncedText();
QString SyncedOtherCameraText();
QString SyncedPassedOverText(const QString& clip, const QString& forClip);
QString RefusedText(const QString& reason);
QString NoTakeMatchedText();
QString PassedOverFileText(const QString& reason);
QString WrittenText();
QString NotWrittenText(const QString& reason);
QString DayMeasuringMessage(const QString& word, int percent);
QString DayWritingMessage(int percent);
QString DayMeasuredMessage(int takes, int synced, int refused, int unmatched);
QString DayWrittenMessage(int copies, int timelines, int synced);
QString DayFailedMessage(const QString& why);
QString CancelledMessage();
QString NoCamerasMessage();
QString NoTakesMessage();
