// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Independent readers of wave files, as Debian ships them: sox's soxi,
// ffmpeg's ffprobe and Python's soundfile (libsndfile), which the set-up
// installs. A reader that is missing, that refuses the file or that warns
// about it is a test failure (the check then returns nothing).

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace testing_support {

// What a reader says of a file.
struct TReaderView {
  std::uint64_t Frames = 0;
  int Channels = 0;
  int SampleRate = 0;
  QString ChannelLayout;  // ffprobe's name for the speaker layout; empty from the others
};

// `allowedWarning`: a warning sox gives for a layout it misreads (the end of
// its line), which the test then accepts.
std::optional<TReaderView> SoxView(const QString& path, const QString& allowedWarning = {});
std::optional<TReaderView> FfprobeView(const QString& path);
std::optional<TReaderView> SoundfileView(const QString& path);

// A tag ffprobe finds in the file's format ("time_reference" and
// "coding_history" from bext, "title" from LIST/INFO's INAM); empty when none.
std::optional<QString> FfprobeTag(const QString& path, const QString& tag);
inline std::optional<QString> FfprobeTitle(const QString& path) { return FfprobeTag(path, QStringLiteral("title")); }

// The sampler loops libsndfile reads from the file's smpl chunk, each as
// its first frame and the frame after its last (libsndfile's exclusive end).
struct TLoop {
  std::uint32_t Start = 0;
  std::uint32_t End = 0;
  friend bool operator==(const TLoop&, const TLoop&) = default;
};
std::optional<std::vector<TLoop>> SndfileLoops(const QString& path);

}  // namespace testing_support
