package android.view;

/**
 * Test-side stand-in for the platform's Surface: a drawing target backed by a
 * native window of the stand-in compositor (libandroid.so). Native code gets
 * the window with ANativeWindow_fromSurface; tests read back what was shown.
 */
public class Surface {
    static {
        System.loadLibrary("android");
    }

    /** The native window, with one reference held by this object. */
    long mNativeObject;

    public Surface(String name, int width, int height) {
        mNativeObject = nativeCreate(name, width, height);
    }

    public boolean isValid() {
        return mNativeObject != 0;
    }

    /** Drops the window; the object is unusable afterwards. */
    public void release() {
        if (mNativeObject != 0) {
            nativeRelease(mNativeObject);
            mNativeObject = 0;
        }
    }

    /** Number of frames shown on this surface so far. */
    public int shownFrameCount() {
        return nativeShownFrameCount(mNativeObject);
    }

    /** MD5 of the visible pixels of shown frame {@code index} (I420 order). */
    public String shownFrameMd5(int index) {
        return nativeShownFrameMd5(mNativeObject, index);
    }

    private static native long nativeCreate(String name, int width, int height);
    private static native void nativeRelease(long ptr);
    private static native int nativeShownFrameCount(long ptr);
    private static native String nativeShownFrameMd5(long ptr, int index);
}
