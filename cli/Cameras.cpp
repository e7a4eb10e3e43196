// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Cameras.h"

#include "cli/AlignLoader.h"
#include "cli/Messages.h"
#include "cli/Terminal.h"
#include "platform/FileStream.h"
#include "platform/PathParts.h"

// Turns the sources of --align-to into open clips, and restates what each clip's measurer found in
// the timeline's own types. OpenCameras runs first: it fills the cameras in the order given, and
// each clip then owns its measurer for as long as the camera list lives. Media and StartTimecode
// ask that open measurer, so no file is opened a second time. TimelineClips walks cameras and
// clips in the same order and numbers each camera by its index.
std::vector<TCamera> OpenCameras(const TOptions& options) {
  // Before the loop, as the catch below would take a missing module for a fault of each file in a
  // folder.
  LoadAlignModule();
  KeepMeasuringBuffers();
  std::vector<TCamera> cameras;
  for (const std::vector<platform::TPath>& sources : options.AlignTo) {
    TCamera camera;
    camera.Given = sources.front();
    for (const platform::TPath& given : sources) {
      if (!platform::IsFolder(given)) {
        // Outside the try: a failure here ends the run.
        camera.Clips.push_back({given, OpenMeasurer(given, options.RefStream), false, {}, false});
        continue;
      }
      const std::size_t before = camera.Clips.size();
      for (const platform::TPath& file : platform::FolderFiles(given)) {
        try {
          std::unique_ptr<align::TMeasurer> measurer = OpenMeasurer(file, options.RefStream, true);
          const bool soundless = !measurer->HasSound();
          camera.Clips.push_back({file, std::move(measurer), false, {}, soundless});
        } catch (const platform::Exception& e) {
          Print(stderr, PassedOverText(QLatin1String(kProgram), file.Display(), e.Message()));
          camera.PassedOver.emplace_back(file, e.Message());
        }
      }
      // Counted for this folder alone, so clips from the camera's earlier sources do not hide an
      // empty one.
      if (camera.Clips.size() == before) throw platform::Exception(NoClipInFolderText(given.Display()));
    }
    cameras.push_back(std::move(camera));
  }
  return cameras;
}

std::optional<timeline::TStartTimecode> TClip::StartTimecode() const {
  const std::optional<align::TStartTimecode> found = Measurer->StartTimecode();
  if (!found) return std::nullopt;
  return timeline::TStartTimecode{found->Text, timeline::TFrameRate(found->RateNum, found->RateDen, found->DropFrame),
                                  found->Frame, found->FramesPerDay};
}

timeline::TMedia TClip::Media() const {
  const align::TMedia found = Measurer->Media();
  timeline::TMedia media{std::nullopt, found.AudioChannels, found.AudioRate, found.AudioBits, found.Seconds};
  if (const std::optional<align::TPicture>& p = found.Picture)
    media.Picture = timeline::TPicture{p->Width, p->Height, timeline::TFrameRate(p->RateNum, p->RateDen), p->AspectNum,
                                       p->AspectDen, p->Frames};
  return media;
}

QString CameraName(const platform::TPath& given) {
  // "/media/cameraA/" gives "cameraA"; a lone "/" is kept.
  QByteArray bytes = given.Bytes();
  while (bytes.size() > 1 && bytes.endsWith('/')) bytes.chop(1);
  return platform::ExtractFileName(platform::TPath::FromBytes(bytes)).Display();
}

std::vector<timeline::TTimelineClip> TimelineClips(const std::vector<TCamera>& cameras) {
  std::vector<timeline::TTimelineClip> clips;
  for (std::size_t c = 0; c < cameras.size(); ++c)
    for (const TClip& clip : cameras[c].Clips)
      clips.push_back({platform::AbsolutePath(clip.Path), c, clip.Media(), clip.StartTimecode(),
                       CameraName(cameras[c].Given)});
  return clips;
}
