package android.graphics;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/**
 * Test-side stand-in for the platform bitmap: packed 32-bit pixels in a
 * direct buffer that the stand-in NDK bitmap library hands out on lock.
 * Tests can make the next locks fail and see how often the bitmap is locked.
 */
public final class Bitmap {
  public enum Config { ARGB_8888 }

  private final int mWidth;
  private final int mHeight;
  private final int mStride;
  private final int mFormat;
  private final ByteBuffer mPixels;
  private boolean mFailLock;
  private int mLockCount;
  private int mLockCalls;

  private Bitmap(int width, int height) {
    mWidth = width;
    mHeight = height;
    mStride = width * 4;
    mFormat = 1; // RGBA_8888
    mPixels = ByteBuffer.allocateDirect(Math.max(1, width * height * 4)).order(ByteOrder.nativeOrder());
  }

  public static Bitmap createBitmap(int width, int height, Config config) {
    return new Bitmap(width, height);
  }

  public int getWidth() { return mWidth; }
  public int getHeight() { return mHeight; }

  /** A copy of the pixel bytes. */
  public byte[] getBytes() {
    byte[] out = new byte[mWidth * mHeight * 4];
    ByteBuffer view = mPixels.duplicate();
    view.clear();
    view.get(out, 0, out.length);
    return out;
  }

  public void setBytes(byte[] bytes) {
    ByteBuffer view = mPixels.duplicate();
    view.clear();
    view.put(bytes, 0, Math.min(bytes.length, mWidth * mHeight * 4));
  }

  /** When set, AndroidBitmap_lockPixels fails with ALLOCATION_FAILED. */
  public void setFailLock(boolean fail) { mFailLock = fail; }
  /** Locks currently held (lock minus unlock). */
  public int getLockCount() { return mLockCount; }
  /** Successful lock calls so far. */
  public int getLockCalls() { return mLockCalls; }
}
