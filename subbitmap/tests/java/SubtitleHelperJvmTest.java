import android.graphics.Bitmap;
import com.corvanta.clipshelf.util.SubtitleHelper;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;

/**
 * Runs libpiclet in a real JVM, loaded with System.loadLibrary, against the
 * bitmap stand-in. args[0] is the handset sandbox root, args[1] the log file.
 * The shared buffer file is written through its sandboxed location.
 */
public class SubtitleHelperJvmTest {
  private static int failures = 0;

  private static void check(boolean ok, String what) {
    System.out.println((ok ? "ok   " : "FAIL ") + what);
    if (!ok) failures++;
  }

  private static byte[] pattern(int n, int seed) {
    byte[] b = new byte[n];
    for (int i = 0; i < n; i++) b[i] = (byte) (i * 13 + seed * 5 + (i >> 7));
    return b;
  }

  private static int openFds() {
    String[] fds = new File("/proc/self/fd").list();
    return fds == null ? -1 : fds.length;
  }

  private static long bufferMappings() throws IOException {
    return Files.readAllLines(Path.of("/proc/self/maps")).stream()
        .filter(l -> l.contains("IdxSubBitmapBuffer")).count();
  }

  public static void main(String[] args) throws Exception {
    Path root = Path.of(args[0]);
    Path log = Path.of(args[1]);
    Path buffer = root.resolve("sdcard/IdxSubBitmapBuffer.tmp");
    Files.createDirectories(buffer.getParent());
    SubtitleHelper helper = new SubtitleHelper();

    // Bitmap to bitmap, byte for byte.
    Bitmap src = Bitmap.createBitmap(64, 32, Bitmap.Config.ARGB_8888);
    Bitmap dst = Bitmap.createBitmap(64, 32, Bitmap.Config.ARGB_8888);
    src.setBytes(pattern(64 * 32 * 4, 1));
    helper.nativeGetBm(src, 64, 32, dst);
    check(Arrays.equals(dst.getBytes(), pattern(64 * 32 * 4, 1)), "bitmap copy is byte-exact");
    check(src.getLockCount() == 0 && dst.getLockCount() == 0, "both bitmaps unlocked");

    // Failing destination lock: nothing copied, source unlocked.
    Bitmap fresh = Bitmap.createBitmap(64, 32, Bitmap.Config.ARGB_8888);
    fresh.setFailLock(true);
    helper.nativeGetBm(src, 64, 32, fresh);
    fresh.setFailLock(false);
    check(Arrays.equals(fresh.getBytes(), new byte[64 * 32 * 4]), "failed lock copies nothing");
    check(src.getLockCount() == 0, "source released after the destination lock failed");

    // Missing buffer file: errno 2 logged, bitmap untouched.
    Files.deleteIfExists(buffer);
    helper.nativeGetBmFromAddr(0x10, 64, 32, fresh);
    check(Arrays.equals(fresh.getBytes(), new byte[64 * 32 * 4]), "missing file leaves bitmap untouched");
    List<String> lines = Files.readAllLines(log);
    check(lines.contains("6\tsubtitleBitmap\tjni_nativeGetBmFromAddr, audioAndSubtitle open fd01 failed, errno=2"),
        "missing file logs errno 2");

    // Copy from the shared buffer file, many frames, nothing left behind.
    int fdsBefore = openFds();
    for (int frame = 0; frame < 100; frame++) {
      Files.write(buffer, pattern(64 * 32 * 4, frame));
      helper.nativeGetBmFromAddr(frame, 64, 32, dst);
      if (!Arrays.equals(dst.getBytes(), pattern(64 * 32 * 4, frame))) {
        check(false, "frame " + frame + " copied from the buffer file");
      }
    }
    check(Arrays.equals(dst.getBytes(), pattern(64 * 32 * 4, 99)), "buffer file frames copied");
    check(openFds() == fdsBefore, "no descriptor left open (" + fdsBefore + " -> " + openFds() + ")");
    check(bufferMappings() == 0, "no mapping of the buffer file left");

    // Zero width is a mapping failure.
    helper.nativeGetBmFromAddr(1, 0, 32, dst);
    lines = Files.readAllLines(log);
    check(lines.get(lines.size() - 1).equals(
            "6\tsubtitleBitmap\tjni_nativeGetBmFromAddr, audioAndSubtitle mmap failed, errno=22:Invalid argument"),
        "zero width logged as a mapping failure");

    System.out.println(failures == 0 ? "all JVM checks passed" : failures + " JVM checks failed");
    System.exit(failures == 0 ? 0 : 1);
  }
}
