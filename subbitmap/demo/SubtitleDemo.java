import android.graphics.Bitmap;
import com.corvanta.clipshelf.util.SubtitleHelper;
import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import javax.imageio.ImageIO;

/**
 * The gallery's subtitle path on a simulated handset: a subtitle renderer
 * writes a caption frame into the shared buffer file, the gallery copies it
 * into its bitmap through libpiclet, and then copies that bitmap on to a
 * second one. The result is written as a PNG.
 * args: sandbox root, output PNG.
 */
public class SubtitleDemo {
  static final int W = 320, H = 48;

  // A caption-like frame: a dark translucent band with a few light "glyph" bars.
  static byte[] renderCaption() {
    byte[] px = new byte[W * H * 4];
    for (int y = 0; y < H; y++) {
      for (int x = 0; x < W; x++) {
        int i = (y * W + x) * 4;
        boolean glyph = y > 12 && y < 36 && (x / 6) % 3 != 0 && x > 40 && x < 280 && ((x / 18 + y / 6) % 4 != 0);
        int v = glyph ? 0xF0 : 0x20;
        px[i] = (byte) v; px[i + 1] = (byte) v; px[i + 2] = (byte) (glyph ? 0x80 : v); px[i + 3] = (byte) 0xC0;
      }
    }
    return px;
  }

  public static void main(String[] args) throws Exception {
    Path root = Path.of(args[0]);
    Path buffer = root.resolve("sdcard/IdxSubBitmapBuffer.tmp");
    Files.createDirectories(buffer.getParent());
    Files.write(buffer, renderCaption());
    System.out.println("subtitle renderer wrote " + Files.size(buffer) + " bytes to /sdcard/IdxSubBitmapBuffer.tmp");

    SubtitleHelper helper = new SubtitleHelper();
    Bitmap frame = Bitmap.createBitmap(W, H, Bitmap.Config.ARGB_8888);
    helper.nativeGetBmFromAddr(0x5a5a0000, W, H, frame);
    Bitmap copy = Bitmap.createBitmap(W, H, Bitmap.Config.ARGB_8888);
    helper.nativeGetBm(frame, W, H, copy);

    byte[] px = copy.getBytes();
    BufferedImage img = new BufferedImage(W, H, BufferedImage.TYPE_INT_ARGB);
    for (int i = 0; i < W * H; i++) {
      int r = px[i * 4] & 0xff, g = px[i * 4 + 1] & 0xff, b = px[i * 4 + 2] & 0xff, a = px[i * 4 + 3] & 0xff;
      img.setRGB(i % W, i / W, (a << 24) | (r << 16) | (g << 8) | b);
    }
    ImageIO.write(img, "png", new File(args[1]));
    boolean same = java.util.Arrays.equals(px, renderCaption());
    System.out.println("bitmap after both copies " + (same ? "matches" : "DIFFERS FROM") + " the rendered caption; "
        + "written to " + args[1]);
    System.exit(same ? 0 : 1);
  }
}
