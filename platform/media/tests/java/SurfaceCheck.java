import android.view.Surface;
import java.security.MessageDigest;

/**
 * A Java surface reaches native code as a window (ANativeWindow_fromSurface
 * and the OMX renderer), and what native code queues is shown on it with
 * the checksum ffmpeg would give: MD5 over the visible Y, U and V planes.
 * Exits 0 when all holds.
 */
public class SurfaceCheck {
    static {
        System.loadLibrary("media_surface_check");
    }

    /** Draws one 8x4 NV21 picture (Y = index, V = 100 + i, U = 200 + i) at 5 ms. */
    private static native int drawFrame(Surface surface);
    /** 1 when the OMX service makes a renderer for the surface. */
    private static native int makeRenderer(Surface surface);
    /** 0 when calls across the JNI function tables reach the right functions. */
    private static native int tableCheck(Object any);

    private static int failures = 0;

    private static void check(boolean ok, String what) {
        if (!ok) {
            System.err.println("FAILED: " + what);
            failures++;
        }
    }

    public static void main(String[] args) throws Exception {
        Surface surface = new Surface("java-surface", 8, 4);
        check(surface.isValid(), "surface has a window");
        check(drawFrame(surface) == 0, "native code drew through ANativeWindow_fromSurface");
        check(surface.shownFrameCount() == 1, "one frame shown");

        byte[] expected = new byte[8 * 4 + 2 * 4 * 2];
        for (int i = 0; i < 32; i++) expected[i] = (byte) i;
        for (int i = 0; i < 8; i++) expected[32 + i] = (byte) (200 + i);  // U plane
        for (int i = 0; i < 8; i++) expected[40 + i] = (byte) (100 + i);  // V plane
        StringBuilder hex = new StringBuilder();
        for (byte b : MessageDigest.getInstance("MD5").digest(expected)) {
            hex.append(String.format("%02x", b & 0xff));
        }
        check(hex.toString().equals(surface.shownFrameMd5(0)),
              "checksum " + surface.shownFrameMd5(0) + " is MD5 of Y, U, V: " + hex);
        check(makeRenderer(surface) == 1, "renderer for a Java surface");
        int table = tableCheck(surface);
        check(table == 0, "JNI function tables in order (check " + table + " failed)");
        surface.release();
        check(!surface.isValid(), "released");
        if (failures == 0) System.out.println("SurfaceCheck: all passed");
        System.exit(failures == 0 ? 0 : 1);
    }
}
