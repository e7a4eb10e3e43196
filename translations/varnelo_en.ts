<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Align</name>
    <message>
        <source>参照 %1 を開けません: %2</source>
        <translation>Cannot open the reference %1: %2</translation>
    </message>
    <message>
        <source>参照 %1 に音声のストリームがありません</source>
        <translation>The reference %1 has no audio stream</translation>
    </message>
    <message>
        <source>参照 %1 のストリーム %2 は音声ではありません</source>
        <translation>Stream %2 of the reference %1 is not audio</translation>
    </message>
    <message>
        <source>参照 %1 を復号できません: %2</source>
        <translation>Cannot decode the reference %1: %2</translation>
    </message>
    <message>
        <source>REF と共通の音がありません: 最大のピークはノイズの %1 倍</source>
        <translation>no common sound with REF: best peak %1 × the noise</translation>
    </message>
    <message>
        <source>REF に対する時計のずれ %1 ppm は測れる範囲（±%2 ppm）を超えています</source>
        <translation>a clock drift of %1 ppm against REF is beyond the ±%2 ppm looked for</translation>
    </message>
    <message>
        <source>テイクが短すぎて照合できません（%1 秒、%2 秒以上が必要です）</source>
        <translation>The take is too short to align (%1 s; at least %2 s are needed)</translation>
    </message>
    <message>
        <source>REF が短すぎて照合できません（%1 秒、%2 秒以上が必要です）</source>
        <translation>REF is too short to align (%1 s; at least %2 s are needed)</translation>
    </message>
    <message>
        <source>テイクと REF の重なりが短すぎて照合できません（%1 秒、%2 秒以上が必要です）</source>
        <translation>The take and REF overlap too little to align (%1 s; at least %2 s are needed)</translation>
    </message>
    <message>
        <source>解析用のリサンプラーを %1 Hz で用意できません</source>
        <translation>Cannot set up the analysis resampler at %1 Hz</translation>
    </message>
    <message>
        <source>どの参照とも共通の音がありません</source>
        <translation>no common sound with any reference</translation>
    </message>
    <message>
        <source>どの参照とも共通の音がありません（最良: %1、ピークはノイズの %2 倍）</source>
        <translation>no common sound with any reference (best: %1, peak %2 × the noise)</translation>
    </message>
    <message>
        <source>同じカメラの %1 と %2 がテイクの同じ部分に合い、どちらが正しいか決められません</source>
        <translation>%1 and %2, of one camera, both match the same part of the take, and neither is clearly the better: refused</translation>
    </message>
    <message>
        <source>解析用のリサンプラーが %1 Hz の音を変換できません: %2</source>
        <translation>the analysis resampler failed on sound at %1 Hz: %2</translation>
    </message>
    <message>
        <source>タイムラインを作れません: どのクリップにも映像がありません</source>
        <translation>Cannot make a timeline: no clip has a picture</translation>
    </message>
    <message>
        <source>タイムラインを作れません: %1 の名前は MLT XML に書けません（UTF-8 でない、または制御文字を含みます）</source>
        <translation>Cannot make a timeline: the name of %1 cannot be written in MLT XML (it is not UTF-8, or holds a control character)</translation>
    </message>
</context>
<context>
    <name>Cli</name>
    <message>
        <source>補正の指定は一つだけです（「%1」）</source>
        <translation>Give only one correction (&quot;%1&quot;)</translation>
    </message>
    <message>
        <source>%1 には値を指定してください</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <source>不明なオプション「%1」</source>
        <translation>Unknown option &quot;%1&quot;</translation>
    </message>
    <message>
        <source>-i と -o は同時に使えません</source>
        <translation>-i and -o cannot be used together</translation>
    </message>
    <message>
        <source>補正時間 MS を指定してください</source>
        <translation>Give the correction MS</translation>
    </message>
    <message>
        <source>WAV ファイルを指定してください</source>
        <translation>Give a WAV file</translation>
    </message>
    <message>
        <source>出力先フォルダ「%1」がありません</source>
        <translation>The output folder &quot;%1&quot; does not exist</translation>
    </message>
    <message>
        <source>読み込み中</source>
        <translation>loading</translation>
    </message>
    <message>
        <source>チャンク:</source>
        <translation>Chunks:</translation>
    </message>
    <message>
        <source>%1: %2: 既に目標の長さです。コピーは作りません
</source>
        <translation>%1: %2: already of the target length; no copy made
</translation>
    </message>
    <message>
        <source>この実行で「%1」から書いたコピーと同じ名前です</source>
        <translation>it is the copy this run wrote from &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1: %2: 中断されました
</source>
        <translation>%1: %2: interrupted
</translation>
    </message>
    <message>
        <source>-i は補正の指定や --plain、--plan、--smooth と同時に使えません</source>
        <translation>-i cannot be used with a correction, --plain, --plan or --smooth</translation>
    </message>
    <message>
        <source>使い方: varnelo-cli [-o DIR] [--plain] [--plan] [--smooth[=MS]] MS FILE...
        varnelo-cli [-o DIR] [--plain] [--plan] [--smooth[=MS]] FORM FILE...
        varnelo-cli -i FILE...
        varnelo-cli -h | --help | --version
</source>
        <translation>Usage: varnelo-cli [-o DIR] [--plain] [--plan] [--smooth[=MS]] MS FILE...
       varnelo-cli [-o DIR] [--plain] [--plan] [--smooth[=MS]] FORM FILE...
       varnelo-cli -i FILE...
       varnelo-cli -h | --help | --version
</translation>
    </message>
    <message>
        <source>「%1」は一度だけ指定できます</source>
        <translation>%1 can be given only once</translation>
    </message>
    <message>
        <source>「%1」と「%2」は同時に使えません</source>
        <translation>%1 and %2 cannot be used together</translation>
    </message>
    <message>
        <source>%1 は --align-to と共に使います</source>
        <translation>%1 goes with --align-to</translation>
    </message>
    <message>
        <source>照合中</source>
        <translation>aligning</translation>
    </message>
    <message>
        <source>%1: %2: %3 秒の窓は直線から外しました（ピークはノイズの %4 倍）
</source>
        <translation>%1: %2: the window at %3 s left out of the line (peak %4 × the noise)
</translation>
    </message>
    <message>
        <source>照合のモジュール %1 がプログラムの隣にも %2 にもありません</source>
        <translation>The alignment module %1 is neither beside the program nor in %2</translation>
    </message>
    <message>
        <source>照合のモジュール %1 を読み込めません: %2</source>
        <translation>Cannot load the alignment module %1: %2</translation>
    </message>
    <message>
        <source>%1: %2: 参照にしません: %3
</source>
        <translation>%1: %2: not used as a reference: %3
</translation>
    </message>
    <message>
        <source>%1 に音声のあるファイルがありません</source>
        <translation>no file with sound in %1</translation>
    </message>
    <message>
        <source>%1: %2: %3 は同じ部分により良く合う %4 のため使いません
</source>
        <translation>%1: %2: %3 passed over: %4 matches the same part clearly better
</translation>
    </message>
    <message>
        <source>%1: %2: どのテイクとも合いませんでした
</source>
        <translation>%1: %2: no take matched
</translation>
    </message>
    <message>
        <source>%1: %2: %3 に開始タイムコードがないので、TimeReference はテイクのままです
</source>
        <translation>%1: %2: %3 has no start timecode: the TimeReference stays the take&apos;s
</translation>
    </message>
    <message>
        <source>%1: %2: 映像のレート %3 がタイムラインの %4 と違うので、その時刻に置きます
</source>
        <translation>%1: %2: its picture rate %3 is not the timeline&apos;s %4; placed at its own time
</translation>
    </message>
    <message>
        <source>%1: %2: どのクリップとも合わないので、タイムラインに入れません
</source>
        <translation>%1: %2: matched no clip; left out of the timeline
</translation>
    </message>
    <message>
        <source>%1: %2: フレームの頭から始められないので、タイムラインの最も近いフレームに置きます（%3 ms ずれます）
</source>
        <translation>%1: %2: cannot start on a picture frame; placed on the timeline&apos;s nearest frame (%3 ms off)
</translation>
    </message>
    <message>
        <source>%1: %2: 書けなかったコピーがあるので、タイムラインは書きません
</source>
        <translation>%1: %2: not written, as a copy could not be written
</translation>
    </message>
    <message>
        <source>タイムラインの形は拡張子で選びます: .xml（FCP 7 XML）、.fcpxml（FCPXML）、.otio（OpenTimelineIO）、.mlt（MLT XML）</source>
        <translation>a timeline&apos;s form comes from its extension: .xml (FCP 7 XML), .fcpxml (FCPXML), .otio (OpenTimelineIO) or .mlt (MLT XML)</translation>
    </message>
    <message>
        <source>--timeline %1 が二度あります</source>
        <translation>--timeline %1 is given twice</translation>
    </message>
    <message>
        <source>%1: カメラ %2 に対するテイクのタイムコード: %3 秒（%5 テイクで幅 %4 秒）
</source>
        <translation>%1: takes&apos; timecode against camera %2: %3 s (spread %4 s over %5 takes)
</translation>
    </message>
    <message>
        <source>%1: %2: タイムコードがこの日の値から %3 秒ずれています。レコーダーのジャムし直しか、時計のリセットです
</source>
        <translation>%1: %2: its timecode is %3 s off the day&apos;s: the recorder was re-jammed or its clock reset
</translation>
    </message>
    <message>
        <source>FCPXML の版 %1 は書けません: 1.10、1.11、1.13 のいずれかです</source>
        <translation>FCPXML version %1 cannot be written: give 1.10, 1.11 or 1.13</translation>
    </message>
    <message>
        <source>--fcpxml-version は .fcpxml の --timeline と共に使います</source>
        <translation>--fcpxml-version goes with a .fcpxml --timeline</translation>
    </message>
    <message>
        <source>%1: %2: タイムコードだけで置きました。クリップに確かめる音がありません
</source>
        <translation>%1: %2: placed by timecode only: the clip has no sound to confirm it
</translation>
    </message>
    <message>
        <source>%1: %2: カメラの時計を測ったクリップが他にないので、テイクの時計のままにします
</source>
        <translation>%1: %2: no other clip gives its camera&apos;s clock: the copy keeps the take&apos;s own
</translation>
    </message>
    <message>
        <source>%1 の %2 ビットの音は同期したクリップの PCM トラックに入れられません（16、24、32 ビットの整数か 32 ビットの浮動小数点）</source>
        <translation>%1&apos;s %2-bit sound cannot go on a synced clip&apos;s PCM track (16, 24 or 32-bit integer, or 32-bit float)</translation>
    </message>
    <message>
        <source>--mux のフォルダ %1 がないか、書き込めません</source>
        <translation>--mux&apos;s folder %1 does not exist or cannot be written in</translation>
    </message>
    <message>
        <source>%1: %2: 書けなかったコピーがあるので、同期したクリップは書きません
</source>
        <translation>%1: %2: a copy could not be written, so no synced clip is written
</translation>
    </message>
    <message>
        <source>WAV ファイルの長さを MS ミリ秒だけ補正したコピーを作ります。サンプルフレームを
等間隔に繰り返す（長くする）か抜く（短くする）だけで、音は一切変えません。
元のファイルは変更されず、コピーは「名前 (MSms).wav」として書かれます。

  MS          補正時間（ミリ秒）。正の数で長く、負の数で短くします。
              10進数のほか、$FA、x1F、0x10 の形の16進数も使えます。
              補正時間として読める語（-250、-$FA など）はオプションでは
              なく補正時間です。
  FILE        元の WAV ファイル。いくつでも指定できます。

FORM: ミリ秒の代わりに、次のどれか一つで補正を指定します（どれもフレーム数で
正確に決まり、コピーは「名前 (+2400 frames).wav」のように変わったフレーム数で
名付けられます。既に目標の長さのファイルはコピーせず、その旨を表示します）。
  --to DURATION   各ファイルをちょうど DURATION の長さにします。DURATION は
                  [[H:]MM:]SS[.小数]（1:02:03.480、45.5、0:07）か、フレーム数
                  N に f を付けたもの（2877123f、各ファイルのレートで）。
  --like OTHER    別の WAV ファイル OTHER と同じ秒数にします。
  --frames K      ちょうど K フレーム（符号付き）変えます。
  --ratio R       長さを R 倍にします。R は 1.001、1001/1000、24/23.976 の形。
  --ppm P         長さを 1 + P/1000000 倍にします（正で長く）。
  --sync A=B,C=D  音声の時刻 A を B に、C を D に合わせる比率で補正します
                  （時刻は --to と同じ形）。コピーは元と同じ位置から始まる
                  ので、A に残るずれ（B - A×比率）を標準エラーに出します。
  --align-to REF  REF（映像ファイルのカメラの音など、FFmpeg で読めるファイル）と
                  音を照合して、ずれと時計のドリフトを測り、その直線の 2 点で
                  --sync と同じに補正します。コピーを REF の「offset at A」の
                  位置に置くと、最初から最後まで REF と合います。フレーム数と
                  レートが同じファイルは一つのテイクとして和で一度に測ります。
                  REF はフォルダでもよく（中の各ファイルがそのカメラの
                  クリップ）、カメラごとに何度でも指定できます。各テイクは
                  合うクリップに置かれ、最初のカメラの時計に合わせます。
  --same-camera REF  直前の --align-to のカメラに REF（ファイルかフォルダ）の
                  クリップを加えます。別のフォルダにあるクリップも一つのカメラに
                  なります。
  --ref-stream N  REF のストリーム N（ffprobe の番号）を使います。
  --align-separate  テイクのファイルも一つずつ測ります。
  --threads N     参照が複数のとき、照合に使うスレッドの数（省略時はコアの
                  数）。結果は変わりません。
  --keep-timecode コピーの bext の TimeReference をテイクのままにします（省略
                  時は、クリップの開始タイムコードに測ったオフセットを足した値）。
  --no-timecode-guess  テイクとクリップのタイムコードがあっても、その位置から
                  探さず、日全体を音で探します（省略時は、タイムコードが示す
                  クリップの区間だけを先に復号して照合し、音が認めなかった
                  テイクだけを日全体で探します）。
  --timeline FILE すべてのコピーを書いた後、クリップを映像トラックに、各コピーを
                  その下に並べたシーケンスを FILE に書きます。拡張子で形が
                  決まります: .xml は FCP 7 XML（Premiere Pro、DaVinci
                  Resolve）、.fcpxml は FCPXML（Final Cut Pro、Resolve）、.otio は
                  OpenTimelineIO、.mlt は MLT XML（Kdenlive、Shotcut、melt）。形ごとに
                  繰り返せます。各コピーは映像のフレームから始まるよう、前に最大
                  1 フレームの無音が付き、iXML のシーンとテイクで名付けられます。
  --fcpxml-version V  .fcpxml に書く FCPXML の版: 1.10（省略時。Final Cut Pro
                  10.6 以降と Resolve 18.5 以降）、1.11、1.13（新しい Final Cut Pro）。
  --mux DIR       すべてのコピーを書いた後、テイクが合ったクリップごとに、映像、
                  タイムコード、カメラの音をそのままに、同期した音を最初の音声
                  トラックにした DIR/&lt;クリップ名&gt;.mov を書きます（PCM、リサン
                  プルしません）。
  --plan          何も書かず、各ファイルの計画を JSON で 1 行ずつ出します。
  --smooth[=MS]   各編集（繰り返す・抜くフレーム）を、等間隔の位置から前後 MS
                  ミリ秒（省略時 0.5。24f のようにフレーム数でも）以内で、波形の
                  段差が最も小さいフレームに移します。フレーム数とレートが同じ
                  ファイルは一つのテイクのトラックとして同じ位置で編集します。
  --smooth-separate[=MS]  --smooth と同じですが、ファイルごとに位置を選びます。
  -o DIR      コピーを書くフォルダ（既にあるもの）。省略すると元の
              ファイルと同じフォルダに書きます。
  --plain     ヘッダーとサンプルデータだけのコピーを書きます（タイムコード、
              マーカー、タグなどのチャンクを引き継ぎません）。
  --progress  進み具合を、端末でなくても標準エラーに 1 行ずつ出します（別の
              プログラムから使うとき）。
  -i          コピーは作らず、各 FILE の演奏時間と属性、チャンクの一覧
              （ID とバイト数）を表示します。
  --          これより後の語をオプションとして扱いません。

オプションはファイルや補正時間の前後どこに置いてもかまいません（-- まで）。
- で始まる名前のファイルは -- の後に書くか、./-name のように書いてください。
  -h, --help  この説明を表示します。
  --version   バージョンを表示します。

成功したファイルごとに、書いたコピーのパスを標準出力に1行で出します。
失敗したファイルは「varnelo-cli: FILE: 理由」を標準エラーに出して次へ進みます。
終了コード: 0 すべて成功、1 失敗したファイルあり、2 使い方の誤り。

例:
  varnelo-cli --to 1:02:03.480 take1.wav  映像と同じ 1 時間 2 分 3.480 秒にする
  varnelo-cli --like picture.wav take1.wav  picture.wav と同じ長さにする
  varnelo-cli --ppm 38 take1.wav          38 ppm の時計のずれを直す
  varnelo-cli --ratio 24000/23976 take1.wav  長さを 24000/23976 倍にする（フレームレートの違い）
  varnelo-cli --plan --to 1:02:03.480 *.wav  書かずに計画だけを JSON で見る
  varnelo-cli --sync 0:05=0:05,1:00:05=1:00:05.137 take1.wav  2 点で合わせる
  varnelo-cli --align-to clip.mov take1.wav  clip.mov のカメラの音に合わせる
  varnelo-cli --align-to A001/ --timeline day.xml *.wav  クリップとコピーを並べた
                                          シーケンスも書く
  varnelo-cli --frames -1 take1.wav       1 フレームだけ短くする
  varnelo-cli --smooth --ppm 38 t1.wav t2.wav  2 トラックを同じ位置で目立たず直す
  varnelo-cli -250 take1.wav take2.wav   take1 (-250ms).wav などを書く
  varnelo-cli -o /srv/out +100 take1.wav  /srv/out/take1 (100ms).wav を書く
  varnelo-cli -i take1.wav                演奏時間と属性を表示する
</source>
        <translation>Makes a copy of each WAV file, corrected in length by MS milliseconds. It only
repeats (to lengthen) or leaves out (to shorten) single sample frames at even
intervals, so the sound itself is not changed at all. The source is never
changed; the copy is written as &quot;NAME (MSms).wav&quot;.

  MS          the correction in milliseconds: positive lengthens, negative
              shortens. Decimal, or hexadecimal written $FA, x1F or 0x10.
              A word that reads as a correction (-250, -$FA and so on) is
              the correction, not an option.
  FILE        a source WAV file; as many as you like.

FORM: instead of milliseconds, give the correction by one of these (each is
exact to the frame; the copy is named by the frames changed, such as
&quot;NAME (+2400 frames).wav&quot;; a file already of the target length is not
copied, and a line says so).
  --to DURATION   makes each file exactly DURATION long. DURATION is
                  [[H:]MM:]SS[.fraction] (1:02:03.480, 45.5, 0:07) or a
                  frame count N followed by f (2877123f, at each file&apos;s rate).
  --like OTHER    makes each file as many seconds long as the WAV file OTHER.
  --frames K      changes the length by exactly K frames (signed).
  --ratio R       multiplies the length by R: 1.001, 1001/1000, 24/23.976.
  --ppm P         multiplies the length by 1 + P/1000000 (positive lengthens).
  --sync A=B,C=D  corrects by the ratio that brings audio time A to B and C
                  to D (times as for --to). The copy starts where the source
                  starts, so the offset left at A (B - A x ratio) is written
                  to standard error.
  --align-to REF  listens to REF (the camera&apos;s sound in a video file, or any
                  file FFmpeg reads), measures the offset and the clock drift
                  against it, and corrects as --sync does from two points of
                  that line. Placed at REF&apos;s &quot;offset at A&quot;, the copy plays in
                  step with REF from its first frame to its last. Files of equal
                  frame count and rate are one take, measured once on their sum.
                  REF may be a folder (each file in it one clip of that camera),
                  and may be given once for each camera: each take is placed on
                  the clips it matches and follows the first camera&apos;s clock.
  --same-camera REF  adds REF&apos;s clips (a file or a folder) to the camera of the
                  --align-to before it, so that clips in several folders are
                  one camera.
  --ref-stream N  uses REF&apos;s stream N (as ffprobe numbers them).
  --align-separate  measures each file of a take on its own.
  --threads N     with several references, how many threads measure them
                  (the number of cores unless given); the results do not
                  depend on it.
  --keep-timecode leaves the copy&apos;s bext TimeReference as the take had it
                  (otherwise the clip&apos;s start timecode plus the offset).
  --no-timecode-guess  searches the whole day by sound even where the takes and
                  the clips carry timecodes (otherwise only the stretches of the
                  clips the timecodes point to are decoded and matched first, and
                  only the takes the sound did not confirm there are searched for
                  in the whole day).
  --timeline FILE once every copy is written, writes FILE: a sequence with the
                  clips on picture tracks and each copy under its clip. Its form
                  comes from its extension: .xml is FCP 7 XML (Premiere Pro,
                  DaVinci Resolve), .fcpxml FCPXML (Final Cut Pro, Resolve),
                  .otio OpenTimelineIO, .mlt MLT XML (Kdenlive, Shotcut, melt);
                  give it once for each form. Each copy then begins with up to
                  one frame of silence, so it starts on a picture frame, and is
                  named by its iXML scene and take.
  --fcpxml-version V  the FCPXML version a .fcpxml timeline is written in:
                  1.10 (unless given; Final Cut Pro 10.6 and later, Resolve 18.5
                  and later), 1.11 or 1.13 (newer Final Cut Pro releases).
  --mux DIR       once every copy is written, writes for each clip a take matched
                  DIR/&lt;clip&apos;s name&gt;.mov: its picture, timecode and own sound as
                  they are, with the synced sound as its first sound track (PCM,
                  never resampled).
  --plan          writes nothing; prints each file&apos;s plan as one line of JSON.
  --smooth[=MS]   moves each edit (a repeated or left-out frame) to the frame
                  within MS milliseconds of its even place (0.5 unless given;
                  frames as 24f work too) where it leaves the smallest step in
                  the waveform. Files of equal frame count and rate are taken
                  as the tracks of one take and edited at the same frames.
  --smooth-separate[=MS]  as --smooth, but places each file&apos;s edits on its own.
  -o DIR      the folder to write the copies into (one that exists). Without
              it, each copy goes beside its source.
  --plain     writes only the header and the sample data (no timecode,
              markers, tags or other chunks are carried over).
  --progress  writes the progress to standard error also where it is no
              terminal, one line at a time (for a program that runs this one).
  -i          makes no copy; shows each FILE&apos;s playing time, attributes and
              its chunks (id and size in bytes).
  --          takes no later word as an option.

Options may stand anywhere among the files and the correction (up to --).
Give a file whose name begins with - after --, or as ./-name.
  -h, --help  shows this help.
  --version   shows the version.

For each file done, the path of the copy written goes to standard output as
one line. A file that fails gets &quot;varnelo-cli: FILE: reason&quot; on standard
error, and the next file is taken.
Exit status: 0 all done, 1 some file failed, 2 a usage error.

Examples:
  varnelo-cli --to 1:02:03.480 take1.wav  1 h 2 min 3.480 s long, as the picture
  varnelo-cli --like picture.wav take1.wav  as long as picture.wav
  varnelo-cli --ppm 38 take1.wav          fixes a clock drift of 38 ppm
  varnelo-cli --ratio 24000/23976 take1.wav  24000/23976 times as long (frame rates)
  varnelo-cli --plan --to 1:02:03.480 *.wav  only shows the plan, as JSON
  varnelo-cli --sync 0:05=0:05,1:00:05=1:00:05.137 take1.wav  syncs on 2 points
  varnelo-cli --align-to clip.mov take1.wav  in step with clip.mov&apos;s camera sound
  varnelo-cli --align-to A001/ --timeline day.xml *.wav  also writes a sequence
                                          of the clips and the copies
  varnelo-cli --frames -1 take1.wav       one frame shorter
  varnelo-cli --smooth --ppm 38 t1.wav t2.wav  both tracks, edits unheard, kept aligned
  varnelo-cli -250 take1.wav take2.wav   writes take1 (-250ms).wav and so on
  varnelo-cli -o /srv/out +100 take1.wav  writes /srv/out/take1 (100ms).wav
  varnelo-cli -i take1.wav                shows the playing time and attributes
</translation>
    </message>
    <message>
        <source>そのカメラの --align-to の後に置きます</source>
        <translation>comes after its camera&apos;s --align-to</translation>
    </message>
</context>
<context>
    <name>Correction</name>
    <message>
        <source>補正時間が 0 ミリ秒です</source>
        <translation>the correction is 0 milliseconds</translation>
    </message>
    <message>
        <source>WAV ファイルが読み込まれていないか、サンプリング周波数が 0 Hz です</source>
        <translation>no WAV file is loaded, or its sample rate is 0 Hz</translation>
    </message>
    <message>
        <source>サンプリング周波数 %1 Hz は 1000 Hz 未満です</source>
        <translation>the sample rate of %1 Hz is below 1000 Hz</translation>
    </message>
    <message>
        <source>補正フレーム数が 0 です</source>
        <translation>the correction is 0 frames</translation>
    </message>
    <message>
        <source>%1 ミリ秒（%2 フレーム）</source>
        <translation>%1 ms (%2 frames)</translation>
    </message>
    <message>
        <source>%1 フレーム</source>
        <translation>%1 frames</translation>
    </message>
    <message>
        <source>補正 %1 は元のデータのフレーム数（%2）より多くのフレームを繰り返すことになります</source>
        <translation>The correction of %1 would repeat more frames than the source holds (%2)</translation>
    </message>
    <message>
        <source>補正 %1 では 1 フレームも残りません（元のデータは %2 フレーム）</source>
        <translation>No frame would remain after the correction of %1 (the source holds %2 frames)</translation>
    </message>
    <message>
        <source>符号化方式 %1 は 1 ブロックに多くのサンプルを詰めるため、フレーム単位では補正できません</source>
        <translation>The coding %1 packs many samples into each block, so it cannot be corrected frame by frame</translation>
    </message>
    <message>
        <source>補正のフレーム数 %1 は 64 ビットの範囲を超えています</source>
        <translation>The correction of %1 frames is beyond 64 bits</translation>
    </message>
    <message>
        <source>補正後のデータサイズ %1 バイトは RIFX 形式の上限（4 GiB）を超えます</source>
        <translation>The corrected data of %1 bytes would pass the RIFX limit of 4 GiB</translation>
    </message>
    <message>
        <source>「%1」は数値として読めません</source>
        <translation>&quot;%1&quot; cannot be read as a number</translation>
    </message>
    <message>
        <source>比率「%1」の分母が 0 です</source>
        <translation>The ratio &quot;%1&quot; has a denominator of 0</translation>
    </message>
    <message>
        <source>比率「%1」は 0 より大きくなければなりません</source>
        <translation>The ratio &quot;%1&quot; must be greater than 0</translation>
    </message>
    <message>
        <source>ppm「%1」は -1000000 より大きくなければなりません</source>
        <translation>The ppm &quot;%1&quot; must be greater than -1000000</translation>
    </message>
    <message>
        <source>同期点の時刻が同じです（A = C または B = D）</source>
        <translation>The sync points have the same time (A = C or B = D)</translation>
    </message>
    <message>
        <source>同期点の順序が音声と映像で逆です</source>
        <translation>The sync points are in opposite orders in audio and picture</translation>
    </message>
    <message>
        <source>「%1」は A=B,C=D の形ではありません</source>
        <translation>&quot;%1&quot; is not of the form A=B,C=D</translation>
    </message>
</context>
<context>
    <name>DayWindow</name>
    <message>
        <source>テイク</source>
        <translation>Take</translation>
    </message>
    <message>
        <source>クリップ</source>
        <translation>Clips</translation>
    </message>
    <message>
        <source>オフセット (秒)</source>
        <translation>Offset (s)</translation>
    </message>
    <message>
        <source>ドリフト (ppm)</source>
        <translation>Drift (ppm)</translation>
    </message>
    <message>
        <source>スコア</source>
        <translation>Score</translation>
    </message>
    <message>
        <source>レコーダーの誤差 (秒)</source>
        <translation>Recorder error (s)</translation>
    </message>
    <message>
        <source>見つけ方</source>
        <translation>Found by</translation>
    </message>
    <message>
        <source>状態</source>
        <translation>State</translation>
    </message>
    <message>
        <source>タイムコードの位置で音を確認</source>
        <translation>sound, where the timecode put it</translation>
    </message>
    <message>
        <source>タイムコードだけ</source>
        <translation>timecode only</translation>
    </message>
    <message>
        <source>一日の音から探索</source>
        <translation>searched in the whole day</translation>
    </message>
    <message>
        <source>同期</source>
        <translation>synced</translation>
    </message>
    <message>
        <source>同期、ほかのカメラにも</source>
        <translation>synced, other camera also</translation>
    </message>
    <message>
        <source>同期、%1 は同じ時刻の %2 に譲りました</source>
        <translation>synced; %1 passed over for %2 of the same moment</translation>
    </message>
    <message>
        <source>照合できません: %1</source>
        <translation>refused: %1</translation>
    </message>
    <message>
        <source>どのテイクとも合いません</source>
        <translation>no take matched</translation>
    </message>
    <message>
        <source>参照にしません: %1</source>
        <translation>not used as a clip: %1</translation>
    </message>
    <message>
        <source>書きました</source>
        <translation>written</translation>
    </message>
    <message>
        <source>書けませんでした: %1</source>
        <translation>not written: %1</translation>
    </message>
    <message>
        <source>照合中 %1%</source>
        <translation>Measuring %1%</translation>
    </message>
    <message>
        <source>書き出し中 %1%</source>
        <translation>Writing %1%</translation>
    </message>
    <message>
        <source>テイク %1 件: 同期 %2、照合できない %3。どのテイクとも合わないクリップ %4 本</source>
        <translation>Takes: %1 (synced %2, refused %3). Clips no take matched: %4</translation>
    </message>
    <message>
        <source>書きました: コピー %1、タイムライン %2、同期したクリップ %3</source>
        <translation>Written: copies %1, timelines %2, synced clips %3</translation>
    </message>
    <message>
        <source>できませんでした: %1</source>
        <translation>Failed: %1</translation>
    </message>
    <message>
        <source>中止しました。ファイルは残していません</source>
        <translation>Cancelled; no file was left</translation>
    </message>
    <message>
        <source>カメラのフォルダかファイルを加えてください</source>
        <translation>Add a camera’s folder or file</translation>
    </message>
    <message>
        <source>テイクのファイルかフォルダを加えてください</source>
        <translation>Add the takes’ files or folders</translation>
    </message>
    <message>
        <source>一日の同期 — Varnelo</source>
        <translation>Sync a day — Varnelo</translation>
    </message>
    <message>
        <source>カメラ（最初のカメラの時計に合わせます）</source>
        <translation>Cameras (the copies follow the first one’s clock)</translation>
    </message>
    <message>
        <source>カメラ</source>
        <translation>Cameras</translation>
    </message>
    <message>
        <source>フォルダを参照…</source>
        <translation>Add folder…</translation>
    </message>
    <message>
        <source>カメラのフォルダを参照</source>
        <translation>Add a camera’s folder</translation>
    </message>
    <message>
        <source>ファイルを参照…</source>
        <translation>Add files…</translation>
    </message>
    <message>
        <source>カメラのファイルを参照</source>
        <translation>Add a camera’s file</translation>
    </message>
    <message>
        <source>上へ</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>カメラを上へ</source>
        <translation>Move the camera up</translation>
    </message>
    <message>
        <source>下へ</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>カメラを下へ</source>
        <translation>Move the camera down</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>カメラを削除</source>
        <translation>Remove the camera</translation>
    </message>
    <message>
        <source>テイクのフォルダを参照</source>
        <translation>Add a folder of takes</translation>
    </message>
    <message>
        <source>テイクのファイルを参照</source>
        <translation>Add take files</translation>
    </message>
    <message>
        <source>テイクを削除</source>
        <translation>Remove the take</translation>
    </message>
    <message>
        <source>保存先フォルダを参照</source>
        <translation>Choose the destination folder</translation>
    </message>
    <message>
        <source>同期したクリップ (MOV)</source>
        <translation>Synced clips (MOV)</translation>
    </message>
    <message>
        <source>テイクのタイムコードのまま</source>
        <translation>Keep the takes’ timecode</translation>
    </message>
    <message>
        <source>照合</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>書き出し</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>フォルダを開く</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>保存先フォルダを開く</source>
        <translation>Open the destination folder</translation>
    </message>
    <message>
        <source>進み具合</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>状況</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>照合の結果</source>
        <translation>Matches</translation>
    </message>
    <message>
        <source>一日の図</source>
        <translation>The day</translation>
    </message>
    <message>
        <source>照合の図</source>
        <translation>Measurement</translation>
    </message>
    <message>
        <source>タイムライン:</source>
        <translation>Timelines:</translation>
    </message>
    <message>
        <source>カメラのフォルダ</source>
        <translation>A camera’s folder</translation>
    </message>
    <message>
        <source>カメラのファイル</source>
        <translation>A camera’s files</translation>
    </message>
    <message>
        <source>テイクのフォルダ</source>
        <translation>A folder of takes</translation>
    </message>
    <message>
        <source>テイクのファイル</source>
        <translation>Take files</translation>
    </message>
    <message>
        <source>WAV ファイル (*.wav *.WAV)</source>
        <translation>WAV files (*.wav *.WAV)</translation>
    </message>
    <message>
        <source>行をコピー</source>
        <translation>Copy rows</translation>
    </message>
    <message>
        <source>一日の同期の設定を %1 に保存できませんでした</source>
        <translation>the day window’s settings could not be saved to %1</translation>
    </message>
    <message>
        <source>テイク（ファイルかフォルダ）</source>
        <translation>Takes (files or folders)</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>確認</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>Errors</name>
    <message>
        <source>フォルダ</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>名前付きパイプ</source>
        <translation>a named pipe</translation>
    </message>
    <message>
        <source>ソケット</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>デバイス</source>
        <translation>a device</translation>
    </message>
    <message>
        <source>特殊なファイル</source>
        <translation>a special file</translation>
    </message>
    <message>
        <source>ファイル「%1」を開けません: %2</source>
        <translation>Cannot open the file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>ファイル「%1」を作成できません: %2</source>
        <translation>Cannot create the file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>ファイル「%1」を読み込めません: %2</source>
        <translation>Cannot read the file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>ファイル「%1」に書き込めません: %2</source>
        <translation>Cannot write the file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>「%1」は有効な整数ではありません</source>
        <translation>&quot;%1&quot; is not a valid integer</translation>
    </message>
    <message>
        <source>ファイルが途中で終わっています（%1 バイト中 %2 バイトしか読めません）</source>
        <translation>the file ends early (only %2 of %1 bytes could be read)</translation>
    </message>
    <message>
        <source>通常のファイルではありません（%1）</source>
        <translation>not a regular file (%1)</translation>
    </message>
    <message>
        <source>シンボリックリンクです。リンクもリンク先も書き換えません</source>
        <translation>it is a symbolic link; neither the link nor its target is replaced</translation>
    </message>
    <message>
        <source>元のファイルそのものです。元のファイルは書き換えません</source>
        <translation>it is the source file itself; the source is never replaced</translation>
    </message>
    <message>
        <source>0 で割り算をしようとしました（%1）</source>
        <translation>Division by zero (%1)</translation>
    </message>
    <message>
        <source>中断しました</source>
        <translation>Abandoned</translation>
    </message>
</context>
<context>
    <name>FileFolder</name>
    <message>
        <source>フォルダを選択して下さい。</source>
        <translation>Please select a folder.</translation>
    </message>
    <message>
        <source>%1 ディレクトリは存在しません</source>
        <translation>The folder %1 does not exist</translation>
    </message>
</context>
<context>
    <name>FolderBrowser</name>
    <message>
        <source>フォルダの参照</source>
        <translation>Browse for Folder</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Mux</name>
    <message>
        <source>%1: 同期したクリップを書けません: %2</source>
        <translation>%1: cannot write the synced clip: %2</translation>
    </message>
</context>
<context>
    <name>Unit1</name>
    <message>
        <source>演奏時間</source>
        <translation>Playing time</translation>
    </message>
    <message>
        <source>WAV属性</source>
        <translation>WAV attributes</translation>
    </message>
    <message>
        <source>対象WAV File</source>
        <translation>Source WAV file</translation>
    </message>
    <message>
        <source>参照</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>保存先フォルダ</source>
        <translation>Destination</translation>
    </message>
    <message>
        <source>補正時間(単位:1/1000秒)</source>
        <translation>Correction (1/1000 s)</translation>
    </message>
    <message>
        <source>＋／－</source>
        <translation>+/−</translation>
    </message>
    <message>
        <source>WAV作成</source>
        <translation>Make WAV</translation>
    </message>
    <message>
        <source>ミリ秒単位のWAV長さ補正</source>
        <translation>WAV length to the ms</translation>
    </message>
    <message>
        <source>保存先フォルダが指定されていません。保存先フォルダを選んでください</source>
        <translation>No destination folder is set. Please choose a destination folder</translation>
    </message>
    <message>
        <source>終わりました</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>対象WAV Fileを参照</source>
        <translation>Browse for the source WAV file</translation>
    </message>
    <message>
        <source>保存先フォルダを参照</source>
        <translation>Browse for the destination folder</translation>
    </message>
    <message>
        <source>符号を反転</source>
        <translation>Change sign</translation>
    </message>
    <message>
        <source>状態</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>WAVEファイル(*.wav)</source>
        <translation>WAVE files (*.wav)</translation>
    </message>
    <message>
        <source>読み込み中 %1%</source>
        <translation>Loading %1%</translation>
    </message>
    <message>
        <source>処理中 %1%</source>
        <translation>Working %1%</translation>
    </message>
    <message>
        <source>テイクの時刻（分）</source>
        <translation>Take time (min)</translation>
    </message>
    <message>
        <source>ずれ（ミリ秒）</source>
        <translation>Lag (ms)</translation>
    </message>
    <message>
        <source>照合の図</source>
        <translation>Alignment plot</translation>
    </message>
    <message>
        <source>補正の値が指定されていません。補正の値を入れてください</source>
        <translation>No correction value is given. Enter the correction value</translation>
    </message>
    <message>
        <source>%1 フレーム（%2 秒）、%3 フレームに 1 か所 → %4</source>
        <translation>%1 frames (%2 s), one edit every %3 frames → %4</translation>
    </message>
    <message>
        <source>既に目標の長さです。コピーは作りません</source>
        <translation>Already of the target length; no copy is made</translation>
    </message>
    <message>
        <source>照合中 %1%</source>
        <translation>aligning %1%</translation>
    </message>
    <message>
        <source>オフセット %1 秒、ずれ %2 ppm</source>
        <translation>Offset %1 s, drift %2 ppm</translation>
    </message>
    <message>
        <source>%1 を起動できません: %2</source>
        <translation>Cannot start %1: %2</translation>
    </message>
    <message>
        <source>%1 は名前が UTF-8 でないので、映像の音と照合できません</source>
        <translation>The name of %1 is not UTF-8, so it cannot be aligned with the camera&apos;s sound</translation>
    </message>
    <message>
        <source>詳細</source>
        <translation>More</translation>
    </message>
    <message>
        <source>補正の形</source>
        <translation>Correction form</translation>
    </message>
    <message>
        <source>ミリ秒</source>
        <translation>Milliseconds</translation>
    </message>
    <message>
        <source>目標の長さ</source>
        <translation>Target length</translation>
    </message>
    <message>
        <source>別のファイルと同じ長さ</source>
        <translation>As long as another file</translation>
    </message>
    <message>
        <source>フレーム数</source>
        <translation>Frames</translation>
    </message>
    <message>
        <source>比率</source>
        <translation>Ratio</translation>
    </message>
    <message>
        <source>2点で合わせる</source>
        <translation>Two sync points</translation>
    </message>
    <message>
        <source>映像の音に合わせる</source>
        <translation>Sync to the camera&apos;s sound</translation>
    </message>
    <message>
        <source>補正の値</source>
        <translation>Correction value</translation>
    </message>
    <message>
        <source>比べるファイルを参照</source>
        <translation>Browse for the file to compare with</translation>
    </message>
    <message>
        <source>編集点を目立たなく</source>
        <translation>Hide the edits</translation>
    </message>
    <message>
        <source>計画</source>
        <translation>Plan</translation>
    </message>
    <message>
        <source>オフセットをコピー</source>
        <translation>Copy the offset</translation>
    </message>
    <message>
        <source>%1 というファイルはありません。比べるファイルを選んでください</source>
        <translation>There is no file %1. Choose the file to compare with</translation>
    </message>
    <message>
        <source>フレームは変えずにコピーします → %1</source>
        <translation>Copied with no frame changed → %1</translation>
    </message>
    <message>
        <source>一日の同期…</source>
        <translation>Sync a day…</translation>
    </message>
    <message>
        <source>一日の同期</source>
        <translation>Sync a day</translation>
    </message>
</context>
<context>
    <name>WaveFormat</name>
    <message>
        <source>「%1」は WAV ファイルとして読めません:「%2」タグが見つかりません</source>
        <translation>&quot;%1&quot; cannot be read as a WAV file: no &quot;%2&quot; tag found</translation>
    </message>
    <message>
        <source>ブロックサイズ（1 フレームのバイト数）が 0 です</source>
        <translation>the block size (bytes per frame) is 0</translation>
    </message>
    <message>
        <source>平均バイト数（1 秒あたり）が 0 です</source>
        <translation>the average byte rate (bytes per second) is 0</translation>
    </message>
    <message>
        <source>サンプリング周波数が 0 Hz です</source>
        <translation>the sample rate is 0 Hz</translation>
    </message>
</context>
<context>
    <name>WaveTexts</name>
    <message>
        <source>演奏時間:%1分%2秒</source>
        <translation>Playing time: %1 min %2 s</translation>
    </message>
    <message>
        <source>WAV属性:%1/%2bit/%3Hz</source>
        <translation>WAV attributes: %1/%2bit/%3Hz</translation>
    </message>
    <message>
        <source>ブロックサイズ 0 を %1 バイト（チャンネル数 × 1 サンプルのバイト数）としました</source>
        <translation>block align 0 taken as %1 bytes (the channels times the bytes of one sample)</translation>
    </message>
    <message>
        <source>データの大きさ %1 はファイルの残り %2 に切り詰めました</source>
        <translation>data size %1 clamped to the %2 bytes the file holds</translation>
    </message>
    <message>
        <source>データの大きさが書かれていません（0xFFFFFFFF）: ファイルの終わりまでの %1 バイトとしました</source>
        <translation>data size not written (0xFFFFFFFF): taken as the %1 bytes to the end of the file</translation>
    </message>
    <message>
        <source>RIFF ヘッダーがありません: タグ「%1」をオフセット %2 に見つけました</source>
        <translation>no RIFF header: tag &quot;%1&quot; found by searching, at offset %2</translation>
    </message>
    <message>
        <source>チャンクの並びがオフセット %1 で壊れています: タグ「%2」をオフセット %3 に見つけました</source>
        <translation>chunk list broken at offset %1: tag &quot;%2&quot; found by searching, at offset %3</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>使い方: varnelo [FILE.wav]
       varnelo --day
WAV ファイルの長さをミリ秒単位で補正するウィンドウを開きます。FILE を指定すると読み込んだ状態で開きます。
--day では、撮影した一日のカメラとテイクを同期するウィンドウを開きます。
コマンドラインからは varnelo-cli を使ってください（varnelo-cli --help）。
</source>
        <translation>Usage: varnelo [FILE.wav]
       varnelo --day
Opens the window that makes a WAV file longer or shorter by milliseconds; with FILE, opens it loaded.
With --day, opens the window that syncs a shooting day’s cameras and takes.
From a shell, use varnelo-cli (varnelo-cli --help).
</translation>
    </message>
</context>
</TS>
