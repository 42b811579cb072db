// Test clips from the system's ffmpeg, and ffmpeg's frame checksums.

#include <media_testing/Clips.h>

#include <errno.h>
#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

extern "C" int platform_media_decodes_pixels();

namespace media_testing {

namespace {

// Lets every error path accept a null error pointer.
void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// A zero-length file counts as absent, so an empty output left by a failed run is never taken as a
// cached clip.
bool FileHasData(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// Creates each prefix in turn, so "/a/b" makes "/a/" and then "/a/b/". mkdir failures, such as an
// existing directory, are ignored.
void MakeDirs(const std::string& dir) {
  std::string partial;
  std::stringstream parts(dir);
  std::string part;
  if (!dir.empty() && dir[0] == '/') partial = "/";
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    partial += part + "/";
    mkdir(partial.c_str(), 0755);
  }
}

// Runs argv (looked up in PATH) with stdout to `outPath` (or /dev/null) and
// stderr to `errPath`; true when it exits with status 0.
bool Run(const std::vector<std::string>& args, const std::string& outPath,
         const std::string& errPath) {
  // The pointers refer to the strings in args, which must outlive execvp. The trailing null ends
  // the argument list.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int out = open(outPath.empty() ? "/dev/null" : outPath.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out >= 0) dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    // Stdin comes from /dev/null so the child cannot wait for input from the test's terminal.
    if (in >= 0) dup2(in, 0);
    // The sanitizer and preload settings of a test must not reach ffmpeg.
    unsetenv("LD_PRELOAD");
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. Exit status 127 makes the parent see a failed run.
    _exit(127);
  }
  int status = 0;
  // Retries waitpid when a signal interrupts it, so the child's real status is read.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// An unset or empty MEDIA_CLIP_CACHE falls back to the build-time directory.
std::string ClipCacheDir() {
  const char* env = getenv("MEDIA_CLIP_CACHE");
  return env && *env ? std::string(env) : std::string(MEDIA_CLIP_CACHE_DIR);
}

std::string MakeClip(const ClipRecipe& recipe, std::string* error) {
  // Even sizes are required because I420 halves both chroma dimensions.
  if (recipe.width <= 0 || recipe.height <= 0 || recipe.frames <= 0 || recipe.fps <= 0 ||
      recipe.width % 2 || recipe.height % 2) {
    SetError(error, "clip size, frame count and rate must be positive, sizes even");
    return "";
  }
  std::string dir = ClipCacheDir();
  MakeDirs(dir);
  char name[256];
  std::string extra;
  // Non-alphanumeric characters in x264Params become '_' so they are safe in a file name. With the
  // default recipe plus "slices=4", the name is
  // testsrc2-320x240-10f-25fps-b0-g30-high-slices_4.h264.
  for (char c : recipe.x264Params) extra += isalnum((unsigned char)c) ? c : '_';
  snprintf(name, sizeof(name), "%s-%dx%d-%df-%dfps-b%d-g%d-%s%s%s.h264", recipe.source.c_str(),
           recipe.width, recipe.height, recipe.frames, recipe.fps, recipe.bframes, recipe.gop,
           recipe.profile.c_str(), extra.empty() ? "" : "-", extra.c_str());
  std::string path = dir + "/" + name;
  // Any file with data under that name counts as a cache hit, and ffmpeg is not run.
  if (FileHasData(path)) return path;

  char tmp[64];
  // The process id keeps concurrent test processes from writing the same partial file. Only the
  // final rename makes the clip visible under its cached name.
  snprintf(tmp, sizeof(tmp), ".tmp-%d", (int)getpid());
  std::string partial = path + tmp;
  char source[256];
  // For the default recipe this gives "testsrc2=size=320x240:rate=25" as the lavfi input.
  snprintf(source, sizeof(source), "%s=size=%dx%d:rate=%d", recipe.source.c_str(), recipe.width,
           recipe.height, recipe.fps);
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                   "-f", "lavfi", "-i", source,
                                   "-frames:v", std::to_string(recipe.frames),
                                   "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                   "-profile:v", recipe.profile,
                                   "-bf", std::to_string(recipe.bframes),
                                   "-g", std::to_string(recipe.gop),
                                   "-threads", "1"};
  if (!recipe.x264Params.empty()) {
    args.push_back("-x264-params");
    args.push_back(recipe.x264Params);
  }
  // "-f h264" writes a raw Annex B elementary stream rather than a container.
  args.insert(args.end(), {"-f", "h264", partial});
  std::string errPath = partial + ".err";
  // A zero exit status alone is not enough; ffmpeg must also have produced bytes.
  if (!Run(args, "", errPath) || !FileHasData(partial)) {
    SetError(error, "ffmpeg could not make " + path + ": " + ReadFile(errPath));
    unlink(partial.c_str());
    unlink(errPath.c_str());
    return "";
  }
  unlink(errPath.c_str());
  // The rename happens within the cache directory, so readers see either no clip or the whole
  // clip.
  if (rename(partial.c_str(), path.c_str()) != 0) {
    SetError(error, "cannot rename " + partial + ": " + strerror(errno));
    unlink(partial.c_str());
    return "";
  }
  return path;
}

std::vector<FfmpegFrame> FfmpegFrames(const std::string& clipPath, std::string* error) {
  std::vector<FfmpegFrame> frames;
  char tmp[64];
  snprintf(tmp, sizeof(tmp), ".framemd5-%d", (int)getpid());
  // Output goes to a file next to the clip, named by process id, and is read back after ffmpeg
  // exits. Both files are removed whether or not the run succeeded.
  std::string outPath = clipPath + tmp;
  std::string errPath = outPath + ".err";
  // -autoscale 0: pictures after a size change keep their own size.
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-threads", "1",
                                   "-i", clipPath, "-autoscale", "0", "-f", "framemd5",
                                   "-pix_fmt", "yuv420p", "-"};
  bool ok = Run(args, outPath, errPath);
  std::string text = ReadFile(outPath);
  std::string errText = ReadFile(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  if (!ok) {
    SetError(error, "ffmpeg framemd5 failed for " + clipPath + ": " + errText);
    return frames;
  }
  // Lines: "stream, dts, pts, duration, size, hash"; comments start with '#'.
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream columns(line);
    std::string field;
    while (std::getline(columns, field, ',')) {
      field.erase(0, field.find_first_not_of(" \t"));
      // A field of blanks only gives npos + 1 = 0 here, so it becomes empty.
      field.erase(field.find_last_not_of(" \t\r") + 1);
      fields.push_back(field);
    }
    // Lines with another field count, or a hash that is not 32 characters long, are skipped.
    if (fields.size() != 6 || fields[5].size() != 32) continue;
    FfmpegFrame frame;
    frame.md5 = fields[5];
    frame.bytes = strtoul(fields[4].c_str(), nullptr, 10);
    frames.push_back(frame);
  }
  // An empty result is also reported as an error even when ffmpeg exited cleanly.
  if (frames.empty()) SetError(error, "ffmpeg gave no frame checksums for " + clipPath);
  return frames;
}

std::vector<std::string> FfmpegFrameMd5(const std::string& clipPath, std::string* error) {
  std::vector<std::string> sums;
  for (const FfmpegFrame& f : FfmpegFrames(clipPath, error)) sums.push_back(f.md5);
  return sums;
}

std::string ConcatenateClips(const std::vector<std::string>& clips, std::string* error) {
  std::string name;
  for (const std::string& clip : clips) {
    // The name joins the clips' base names with '+': "/c/a.h264" and "/c/b.h264" give "a+b.h264".
    // Without a '/', rfind gives npos, and npos + 1 = 0 keeps the whole string.
    std::string base = clip.substr(clip.rfind('/') + 1);
    base = base.substr(0, base.rfind(".h264"));
    name += (name.empty() ? "" : "+") + base;
  }
  std::string path = ClipCacheDir() + "/" + name + ".h264";
  if (FileHasData(path)) return path;
  char tmp[64];
  snprintf(tmp, sizeof(tmp), ".tmp-%d", (int)getpid());
  std::string partial = path + tmp;
  {
    std::ofstream out(partial, std::ios::binary);
    for (const std::string& clip : clips) {
      std::string bytes = ReadFile(clip);
      // An empty input file is treated as unreadable. The partial output is closed before it is
      // unlinked.
      if (bytes.empty()) {
        SetError(error, "cannot read " + clip);
        out.close();
        unlink(partial.c_str());
        return "";
      }
      out << bytes;
    }
    // Checked after all writes, so a failure on any clip is caught here. The inner scope closes
    // the stream before the rename below.
    if (!out) {
      SetError(error, "cannot write " + partial);
      unlink(partial.c_str());
      return "";
    }
  }
  if (rename(partial.c_str(), path.c_str()) != 0) {
    SetError(error, "cannot rename " + partial + ": " + strerror(errno));
    unlink(partial.c_str());
    return "";
  }
  return path;
}

const RealClipSource kImageioRealShort = {
    "python3-imageio", "2.4.1-5",
    "4467164fe9fc96f24ef2a50133ef71734294116845c3fc28ca5b102e1d6041e8",
    "usr/lib/python3/dist-packages/imageio/resources/images/realshort.mp4"};

std::string RealClip(const RealClipSource& source, std::string* error) {
  const std::string dir = MEDIA_REAL_MATERIAL_DIR;
  std::string base = source.member;
  base = base.substr(base.rfind('/') + 1);
  // The member's base name with its extension swapped, so "realshort.mp4" becomes
  // "realshort.h264".
  const std::string path = dir + "/" + base.substr(0, base.rfind('.')) + ".h264";
  if (FileHasData(path)) return path;
  const std::string wanted = std::string(source.package) + "=" + source.version;
  // Failure reasons are remembered per PACKAGE=VERSION, so later calls in the same process fail at
  // once without fetching again.
  static std::map<std::string, std::string> failed;  // tried once per process
  if (failed.count(wanted)) {
    SetError(error, failed[wanted]);
    return "";
  }
  const std::string deb = dir + "/" + source.package + "_" + source.version + "_all.deb";
  const std::string tmp = dir + "/.fetch-" + std::to_string(getpid());
  const std::string log = tmp + ".log";
  MakeDirs(tmp);
  std::string why;
  if (!FileHasData(deb)) {
    // The directory and package are passed as $1 and $2 rather than pasted into the command text.
    // The fourth argument, "sh", becomes $0.
    if (!Run({"sh", "-c", "cd \"$1\" && apt-get download -q -o Acquire::Retries=0 \"$2\"", "sh", tmp, wanted}, "", log)) {
      why = "could not fetch " + wanted + " with apt-get download (no registry?)";
    } else {
      // apt-get download names the file PACKAGE_VERSION_all.deb inside tmp. It is moved up to
      // where the existence check above looks for it.
      rename((tmp + "/" + deb.substr(dir.size() + 1)).c_str(), deb.c_str());
    }
  }
  if (why.empty()) {
    Run({"sha256sum", deb}, log, log + ".err");
    // sha256sum prints the 64-hex-digit digest first. A mismatch deletes the .deb so the next
    // process fetches it afresh.
    if (ReadFile(log).substr(0, 64) != source.debSha256) {
      why = deb + " does not have the SHA-256 " + source.debSha256;
      unlink(deb.c_str());
    } else if (!Run({"dpkg-deb", "-x", deb, tmp}, "", log)) {
      why = "dpkg-deb could not unpack " + deb;
    } else if (!Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i",
                     tmp + "/" + source.member, "-map", "0:v:0", "-c", "copy", "-bsf:v",
                     "h264_mp4toannexb", "-f", "h264", tmp + "/clip.h264"},
                    "", log) ||
               rename((tmp + "/clip.h264").c_str(), path.c_str()) != 0) {
      why = "ffmpeg could not take the video of " + std::string(source.member) + " from " + deb;
    }
  }
  // Removes the unpacked tree and the logs on success and on failure alike.
  Run({"rm", "-rf", tmp, log, log + ".err"}, "", "/dev/null");
  if (why.empty()) return path;
  failed[wanted] = why;
  SetError(error, why);
  return "";
}

// Reduces the component's int answer to a bool.
bool ComponentDecodesPixels() { return platform_media_decodes_pixels() != 0; }

}  // namespace media_testing
