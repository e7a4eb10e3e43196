// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Messages.h"

#include <QCoreApplication>

// The usage lines and the help, in the user's language.
QString UsageText() {
  // The Japanese text is also the key looked up in the context "Cli": changing one character
  // detaches the translations made for it, and translate then returns this Japanese text itself.
  return QCoreApplication::translate(
      "Cli",
      "使い方: varnelo-cli [-o DIR] [--plain] [--plan] [--smooth[=MS]] MS FILE...\n"
      "        varnelo-cli [-o DIR] [--plain] [--plan] [--smooth[=MS]] FORM FILE...\n"
      "        varnelo-cli -i FILE...\n"
      "        varnelo-cli -h | --help | --version\n");
}

// The adjacent literals form one string, translated as a whole, so a change to one line asks for
// the whole translation again. Values told here, such as the 0.5 ms of --smooth, FCPXML 1.10 and
// the exit codes 0, 1 and 2, are plain words that nothing ties to the code acting on them: keep
// them in step by hand.
QString HelpText() {
  return QCoreApplication::translate(
      "Cli",
      "WAV ファイルの長さを MS ミリ秒だけ補正したコピーを作ります。サンプルフレームを\n"
      "等間隔に繰り返す（長くする）か抜く（短くする）だけで、音は一切変えません。\n"
      "元のファイルは変更されず、コピーは「名前 (MSms).wav」として書かれます。\n"
      "\n"
      "  MS          補正時間（ミリ秒）。正の数で長く、負の数で短くします。\n"
      "              10進数のほか、$FA、x1F、0x10 の形の16進数も使えます。\n"
      "              補正時間として読める語（-250、-$FA など）はオプションでは\n"
      "              なく補正時間です。\n"
      "  FILE        元の WAV ファイル。いくつでも指定できます。\n"
      "\n"
      "FORM: ミリ秒の代わりに、次のどれか一つで補正を指定します（どれもフレーム数で\n"
      "正確に決まり、コピーは「名前 (+2400 frames).wav」のように変わったフレーム数で\n"
      "名付けられます。既に目標の長さのファイルはコピーせず、その旨を表示します）。\n"
      "  --to DURATION   各ファイルをちょうど DURATION の長さにします。DURATION は\n"
      "                  [[H:]MM:]SS[.小数]（1:02:03.480、45.5、0:07）か、フレーム数\n"
      "                  N に f を付けたもの（2877123f、各ファイルのレートで）。\n"
      "  --like OTHER    別の WAV ファイル OTHER と同じ秒数にします。\n"
      "  --frames K      ちょうど K フレーム（符号付き）変えます。\n"
      "  --ratio R       長さを R 倍にします。R は 1.001、1001/1000、24/23.976 の形。\n"
      "  --ppm P         長さを 1 + P/1000000 倍にします（正で長く）。\n"
      "  --sync A=B,C=D  音声の時刻 A を B に、C を D に合わせる比率で補正します\n"
      "                  （時刻は --to と同じ形）。コピーは元と同じ位置から始まる\n"
      "                  ので、A に残るずれ（B - A×比率）を標準エラーに出します。\n"
      "  --align-to REF  REF（映像ファイルのカメラの音など、FFmpeg で読めるファイル）と\n"
      "                  音を照合して、ずれと時計のドリフトを測り、その直線の 2 点で\n"
      "                  --sync と同じに補正します。コピーを REF の「offset at A」の\n"
      "                  位置に置くと、最初から最後まで REF と合います。フレーム数と\n"
      "                  レートが同じファイルは一つのテイクとして和で一度に測ります。\n"
      "                  REF はフォルダでもよく（中の各ファイルがそのカメラの\n"
      "                  クリップ）、カメラごとに何度でも指定できます。各テイクは\n"
      "                  合うクリップに置かれ、最初のカメラの時計に合わせます。\n"
      "  --same-camera REF  直前の --align-to のカメラに REF（ファイルかフォルダ）の\n"
      "                  クリップを加えます。別のフォルダにあるクリップも一つのカメラに\n"
      "                  なります。\n"
      "  --ref-stream N  REF のストリーム N（ffprobe の番号）を使います。\n"
      "  --align-separate  テイクのファイルも一つずつ測ります。\n"
      "  --threads N     参照が複数のとき、照合に使うスレッドの数（省略時はコアの\n"
      "                  数）。結果は変わりません。\n"
      "  --keep-timecode コピーの bext の TimeReference をテイクのままにします（省略\n"
      "                  時は、クリップの開始タイムコードに測ったオフセットを足した値）。\n"
      "  --no-timecode-guess  テイクとクリップのタイムコードがあっても、その位置から\n"
      "                  探さず、日全体を音で探します（省略時は、タイムコードが示す\n"
      "                  クリップの区間だけを先に復号して照合し、音が認めなかった\n"
      "                  テイクだけを日全体で探します）。\n"
      "  --timeline FILE すべてのコピーを書いた後、クリップを映像トラックに、各コピーを\n"
      "                  その下に並べたシーケンスを FILE に書きます。拡張子で形が\n"
      "                  決まります: .xml は FCP 7 XML（Premiere Pro、DaVinci\n"
      "                  Resolve）、.fcpxml は FCPXML（Final Cut Pro、Resolve）、.otio は\n"
      "                  OpenTimelineIO、.mlt は MLT XML（Kdenlive、Shotcut、melt）。形ごとに\n"
      "                  繰り返せます。各コピーは映像のフレームから始まるよう、前に最大\n"
      "                  1 フレームの無音が付き、iXML のシーンとテイクで名付けられます。\n"
      "  --fcpxml-version V  .fcpxml に書く FCPXML の版: 1.10（省略時。Final Cut Pro\n"
      "                  10.6 以降と Resolve 18.5 以降）、1.11、1.13（新しい Final Cut Pro）。\n"
      "  --mux DIR       すべてのコピーを書いた後、テイクが合ったクリップごとに、映像、\n"
      "                  タイムコード、カメラの音をそのままに、同期した音を最初の音声\n"
      "                  トラックにした DIR/<クリップ名>.mov を書きます（PCM、リサン\n"
      "                  プルしません）。\n"
      "  --plan          何も書かず、各ファイルの計画を JSON で 1 行ずつ出します。\n"
      "  --smooth[=MS]   各編集（繰り返す・抜くフレーム）を、等間隔の位置から前後 MS\n"
      "                  ミリ秒（省略時 0.5。24f のようにフレーム数でも）以内で、波形の\n"
      "                  段差が最も小さいフレームに移します。フレーム数とレートが同じ\n"
      "                  ファイルは一つのテイクのトラックとして同じ位置で編集します。\n"
      "  --smooth-separate[=MS]  --smooth と同じですが、ファイルごとに位置を選びます。\n"
      "  -o DIR      コピーを書くフォルダ（既にあるもの）。省略すると元の\n"
      "              ファイルと同じフォルダに書きます。\n"
      "  --plain     ヘッダーとサンプルデータだけのコピーを書きます（タイムコード、\n"
      "              マーカー、タグなどのチャンクを引き継ぎません）。\n"
      "  --progress  進み具合を、端末でなくても標準エラーに 1 行ずつ出します（別の\n"
      "              プログラムから使うとき）。\n"
      "  -i          コピーは作らず、各 FILE の演奏時間と属性、チャンクの一覧\n"
      "              （ID とバイト数）を表示します。\n"
      "  --          これより後の語をオプションとして扱いません。\n"
      "\n"
      "オプションはファイルや補正時間の前後どこに置いてもかまいません（-- まで）。\n"
      "- で始まる名前のファイルは -- の後に書くか、./-name のように書いてください。\n"
      "  -h, --help  この説明を表示します。\n"
      "  --version   バージョンを表示します。\n"
      "\n"
      "成功したファイルごとに、書いたコピーのパスを標準出力に1行で出します。\n"
      "失敗したファイルは「varnelo-cli: FILE: 理由」を標準エラーに出して次へ進みます。\n"
      "終了コード: 0 すべて成功、1 失敗したファイルあり、2 使い方の誤り。\n"
      "\n"
      "例:\n"
      "  varnelo-cli --to 1:02:03.480 take1.wav  映像と同じ 1 時間 2 分 3.480 秒にする\n"
      "  varnelo-cli --like picture.wav take1.wav  picture.wav と同じ長さにする\n"
      "  varnelo-cli --ppm 38 take1.wav          38 ppm の時計のずれを直す\n"
      "  varnelo-cli --ratio 24000/23976 take1.wav  長さを 24000/23976 倍にする（フレームレートの違い）\n"
      "  varnelo-cli --plan --to 1:02:03.480 *.wav  書かずに計画だけを JSON で見る\n"
      "  varnelo-cli --sync 0:05=0:05,1:00:05=1:00:05.137 take1.wav  2 点で合わせる\n"
      "  varnelo-cli --align-to clip.mov take1.wav  clip.mov のカメラの音に合わせる\n"
      "  varnelo-cli --align-to A001/ --timeline day.xml *.wav  クリップとコピーを並べた\n"
      "                                          シーケンスも書く\n"
      "  varnelo-cli --frames -1 take1.wav       1 フレームだけ短くする\n"
      "  varnelo-cli --smooth --ppm 38 t1.wav t2.wav  2 トラックを同じ位置で目立たず直す\n"
      "  varnelo-cli -250 take1.wav take2.wav   take1 (-250ms).wav などを書く\n"
      "  varnelo-cli -o /srv/out +100 take1.wav  /srv/out/take1 (100ms).wav を書く\n"
      "  varnelo-cli -i take1.wav                演奏時間と属性を表示する\n");
}


// The option is filled in after the lookup, so the key stays the same and one translation serves
// every form.
QString OneFormOnlyText(const QString& option) {
  return QCoreApplication::translate("Cli", "補正の指定は一つだけです（「%1」）").arg(option);
}
// Holds neither the program's name nor a line end; whoever prints it supplies both.
QString OnceOnlyText(const QString& option) {
  return QCoreApplication::translate("Cli", "「%1」は一度だけ指定できます").arg(option);
}
// Both options go in through one arg call, which fills %1 and %2 in a single pass, so a percent
// sign in the first is not taken for a marker. The sentence treats the two alike, and their order
// changes only how it reads.
QString TogetherText(const QString& option, const QString& other) {
  return QCoreApplication::translate("Cli", "「%1」と「%2」は同時に使えません").arg(option, other);
}
// The option opens the sentence and has no quotation marks around it, so pass it with its dashes,
// as in "--to".
QString NeedsValueText(const QString& option) {
  return QCoreApplication::translate("Cli", "%1 には値を指定してください").arg(option);
}
QString UnknownOptionText(const QString& word) {
  return QCoreApplication::translate("Cli", "不明なオプション「%1」").arg(word);
}
// The options are written into the key itself here, so renaming one of them means a new key and
// new translations.
QString InfoWithOutputText() { return QCoreApplication::translate("Cli", "-i と -o は同時に使えません"); }
// One sentence covers every clash of -i with a correction, --plain, --plan or --smooth. It does
// not say which was given, and another option barred beside -i has to be added to the words.
QString InfoWithCorrectionText() {
  return QCoreApplication::translate("Cli", "-i は補正の指定や --plain、--plan、--smooth と同時に使えません");
}
QString NeedsCorrectionText() { return QCoreApplication::translate("Cli", "補正時間 MS を指定してください"); }
QString NeedsFilesText() { return QCoreApplication::translate("Cli", "WAV ファイルを指定してください"); }
// The result of arg is not scanned again, so a folder named "50%1" is shown as it is.
QString NoOutputFolderText(const QString& folder) {
  return QCoreApplication::translate("Cli", "出力先フォルダ「%1」がありません").arg(folder);
}
// Takes the option as an argument, so that each option depending on --align-to can share this
// text.
QString NeedsAlignToText(const QString& option) {
  return QCoreApplication::translate("Cli", "%1 は --align-to と共に使います").arg(option);
}
// Says only that something belongs after its camera's --align-to. It makes sense where
// --same-camera is named beside it.
QString SameCameraFirstText() {
  return QCoreApplication::translate("Cli", "そのカメラの --align-to の後に置きます");
}
// The four endings and their formats are spelled out here and again in HelpText: a new form has to
// be added to both.
QString TimelineExtensionText() {
  return QCoreApplication::translate(
      "Cli", "タイムラインの形は拡張子で選びます: .xml（FCP 7 XML）、.fcpxml（FCPXML）、.otio（OpenTimelineIO）、.mlt（MLT XML）");
}
// HelpText lets --timeline be repeated, so the file is named to show which of them is the double.
QString SameTimelineTwiceText(const QString& file) {
  return QCoreApplication::translate("Cli", "--timeline %1 が二度あります").arg(file);
}
// %1 is the version refused. The three that can be written, 1.10, 1.11 and 1.13, are fixed words,
// listed in HelpText too.
QString FcpxmlVersionText(const QString& version) {
  return QCoreApplication::translate("Cli", "FCPXML の版 %1 は書けません: 1.10、1.11、1.13 のいずれかです").arg(version);
}
QString FcpxmlVersionWithoutFcpxmlText() {
  return QCoreApplication::translate("Cli", "--fcpxml-version は .fcpxml の --timeline と共に使います");
}
// A bare label like LoadingText, with no marker and no line end.
QString AligningText() { return QCoreApplication::translate("Cli", "照合中"); }

// LoadModule leaves `why` empty when neither folder held the file, and fills it from dlerror when
// the file was there but did not load or lacked an entry point. That alone picks the sentence: the
// first names the places searched, the second the system's reason.
QString AlignModuleMissingText(const QString& module, const QString& folder, const QString& why) {
  if (why.isEmpty())
    return QCoreApplication::translate("Cli", "照合のモジュール %1 がプログラムの隣にも %2 にもありません").arg(module, folder);
  // The file was found, so the folder is of no more use and is left out.
  return QCoreApplication::translate("Cli", "照合のモジュール %1 を読み込めません: %2").arg(module, why);
}
// The numbers are formatted here, not by the caller, with a point for the decimals in every
// language: a window at 12.3456 with a score of 7.26 reads as 12.346 seconds and 7.3 times the
// noise.
QString WindowLeftOutText(const QString& program, const QString& file, double at, double score) {
  return QCoreApplication::translate("Cli", "%1: %2: %3 秒の窓は直線から外しました（ピークはノイズの %4 倍）\n")
      .arg(program, file, QString::number(at, 'f', 3), QString::number(score, 'f', 1));
}
// A complete line with its line end, to be printed as it is. The clip comes third, after the file
// whose copy is meant.
QString NoStartTimecodeText(const QString& program, const QString& file, const QString& clip) {
  return QCoreApplication::translate("Cli", "%1: %2: %3 に開始タイムコードがないので、TimeReference はテイクのままです\n")
      .arg(program, file, clip);
}
QString LoadingText() { return QCoreApplication::translate("Cli", "読み込み中"); }
QString ChunksText() { return QCoreApplication::translate("Cli", "チャンク:"); }
// Tells that no copy is made, so a user does not look for one among the paths on stdout.
QString AlreadyOfTheLengthText(const QString& program, const QString& file) {
  return QCoreApplication::translate("Cli", "%1: %2: 既に目標の長さです。コピーは作りません\n").arg(program, file);
}
// A reason only, without file or line end: TMuxRun::Write wraps it in an EFCreateError, and its
// catch puts the program and the clip before the message.
QString SameNameAsEarlierCopyText(const QString& earlierSource) {
  return QCoreApplication::translate("Cli", "この実行で「%1」から書いたコピーと同じ名前です").arg(earlierSource);
}
QString InterruptedText(const QString& program, const QString& file) {
  return QCoreApplication::translate("Cli", "%1: %2: 中断されました\n").arg(program, file);
}
// `why` is an exception's message and may hold any characters. With all three filled in one pass,
// a "%3" inside a file's name stays as it is.
QString PassedOverText(const QString& program, const QString& file, const QString& why) {
  return QCoreApplication::translate("Cli", "%1: %2: 参照にしません: %3\n").arg(program, file, why);
}
// No line end, since OpenCameras raises this as an exception's message instead of printing it.
QString NoClipInFolderText(const QString& folder) {
  return QCoreApplication::translate("Cli", "%1 に音声のあるファイルがありません").arg(folder);
}
// One form in every language, as the line of a single reference: scripts read these.
QString OffsetLineText(const QString& program, const QString& file, const QString& clip, const QString& offset) {
  // The clip becomes part of the second field, so the rest of the line is the same with and
  // without it: "take1.wav: offset at A: 1.5 s" or "take1.wav: A001.mov: offset at A: 1.5 s".
  const QString where = clip.isEmpty() ? file : file + QStringLiteral(": ") + clip;
  return QStringLiteral("%1: %2: offset at A: %3 s\n").arg(program, where, offset);
}
// A QStringLiteral and not translate, for the same readers as the offset line. Offset and drift
// arrive as finished strings, so their signs and digits are the caller's choice.
QString OtherCameraText(const QString& program, const QString& file, const QString& clip, const QString& offset,
                        const QString& drift) {
  return QStringLiteral("%1: %2: %3: offset at A: %4 s, drift against the copy: %5 ppm\n")
      .arg(program, file, clip, offset, drift);
}
// %3 is the clip given up and %4 the one that fits the same part better; exchanging the two
// arguments would turn the report round.
QString PassedOverMatchText(const QString& program, const QString& file, const QString& clip, const QString& better) {
  return QCoreApplication::translate("Cli", "%1: %2: %3 は同じ部分により良く合う %4 のため使いません\n")
      .arg(program, file, clip, better);
}
// Here the clip stands where other reports name the take, as no take belongs to it.
QString NoTakeMatchedText(const QString& program, const QString& clip) {
  return QCoreApplication::translate("Cli", "%1: %2: どのテイクとも合いませんでした\n").arg(program, clip);
}
// %3 is the clip's own rate and %4 the timeline's. The clip is still placed, at its time, so this
// is a notice and not a failure.
QString OtherRateClipText(const QString& program, const QString& clip, const QString& rate, const QString& timeline) {
  return QCoreApplication::translate("Cli", "%1: %2: 映像のレート %3 がタイムラインの %4 と違うので、その時刻に置きます\n")
      .arg(program, clip, rate, timeline);
}
// Speaks of the timeline alone and says nothing about whether the file's copy was written.
QString LeftOutOfTimelineText(const QString& program, const QString& file) {
  return QCoreApplication::translate("Cli", "%1: %2: どのクリップとも合わないので、タイムラインに入れません\n").arg(program, file);
}
// `ms` comes already formatted, and the unit is in the sentence: pass milliseconds, not seconds.
QString NearestFrameText(const QString& program, const QString& file, const QString& ms) {
  return QCoreApplication::translate(
             "Cli", "%1: %2: フレームの頭から始められないので、タイムラインの最も近いフレームに置きます（%3 ms ずれます）\n")
      .arg(program, file, ms);
}
// The second field is the timeline's file, not the copy that failed, since one failed copy holds
// back the whole timeline.
QString TimelineNotWrittenText(const QString& program, const QString& timeline) {
  return QCoreApplication::translate("Cli", "%1: %2: 書けなかったコピーがあるので、タイムラインは書きません\n")
      .arg(program, timeline);
}

// The sentence puts the number of takes before the spread, so %5 stands ahead of %4 while the
// arguments keep the order of the parameters. With a spread of 0.04 over 5 takes it says "5 takes,
// spread 0.04 seconds"; a translation may order them differently.
QString RecorderOffText(const QString& program, const QString& camera, const QString& seconds, const QString& spread,
                        int takes) {
  return QCoreApplication::translate("Cli", "%1: カメラ %2 に対するテイクのタイムコード: %3 秒（%5 テイクで幅 %4 秒）\n")
      .arg(program, camera, seconds, spread, QString::number(takes));
}

// Offers two causes, a recorder jammed again or a clock reset. What counts as too far off is
// settled before the call; the text only reports the seconds.
QString TakeOffTheDayText(const QString& program, const QString& take, const QString& seconds) {
  return QCoreApplication::translate("Cli", "%1: %2: タイムコードがこの日の値から %3 秒ずれています。レコーダーのジャムし直しか、時計のリセットです\n")
      .arg(program, take, seconds);
}
// The bits are made a string first: given an int as its second argument, arg would take it for a
// field width and leave %2 unfilled. The codings listed have to match the test in TMuxRun::Write,
// 16, 24 or 32 bit integers or 32 bit float.
QString UnmuxableCodingText(const QString& take, int bits) {
  return QCoreApplication::translate("Cli", "%1 の %2 ビットの音は同期したクリップの PCM トラックに入れられません（16、24、32 ビットの整数か 32 ビットの浮動小数点）")
      .arg(take, QString::number(bits));
}
// One text for two cases, a folder that does not exist and one that cannot be written to.
QString NoMuxFolderText(const QString& folder) {
  return QCoreApplication::translate("Cli", "--mux のフォルダ %1 がないか、書き込めません").arg(folder);
}
// Names the folder, as all the synced clips are held back together and no single one is to blame.
QString MuxNotWrittenText(const QString& program, const QString& folder) {
  return QCoreApplication::translate("Cli", "%1: %2: 書けなかったコピーがあるので、同期したクリップは書きません\n").arg(program, folder);
}
// A warning that the position rests on the timecodes, with no sound in the clip to confirm it.
QString TimecodeOnlyText(const QString& program, const QString& clip) {
  return QCoreApplication::translate("Cli", "%1: %2: タイムコードだけで置きました。クリップに確かめる音がありません\n").arg(program, clip);
}
// Concerns the speed of the copy, not its place: without a measured camera clock there is no drift
// to correct.
QString TimecodeOnlyOwnClockText(const QString& program, const QString& clip) {
  return QCoreApplication::translate("Cli", "%1: %2: カメラの時計を測ったクリップが他にないので、テイクの時計のままにします\n")
      .arg(program, clip);
}
