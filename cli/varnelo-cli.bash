# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for varnelo-cli: its options, folders after -o and --mux, and wave
# files (*.wav, *.WAV) everywhere else; any file after --align-to and
# --same-camera, timelines (*.xml, *.fcpxml, *.otio, *.mlt) after --timeline.

_varnelo_cli() {
  local cur prev words cword
  _init_completion -n = || return

  case $prev in
    -o | --mux)
      _filedir -d
      return
      ;;
    --like)
      _filedir '@(wav|WAV)'
      return
      ;;
    --align-to | --same-camera)
      # a reference: a video or audio file of any kind, or a folder of clips
      _filedir
      return
      ;;
    --timeline)
      # a timeline to write: FCP 7 XML, FCPXML, OpenTimelineIO or MLT XML, by its extension
      _filedir '@(xml|fcpxml|otio|mlt)'
      return
      ;;
    --fcpxml-version)
      COMPREPLY=($(compgen -W '1.10 1.11 1.13' -- "$cur"))
      return
      ;;
    --frames | --to | --ratio | --ppm | --sync | --ref-stream | --threads)
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--frames --to --like --ratio --ppm --sync --align-to --same-camera --ref-stream
      --align-separate --keep-timecode --no-timecode-guess --mux --threads --timeline --fcpxml-version --smooth --smooth-separate --plan --plain --progress -o -i -h --help --version --' -- "$cur"))
    return
  fi
  _filedir '@(wav|WAV)'
}
complete -F _varnelo_cli varnelo-cli
