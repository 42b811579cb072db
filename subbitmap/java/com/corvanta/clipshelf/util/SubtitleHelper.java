package com.corvanta.clipshelf.util;

import android.graphics.Bitmap;

/** The gallery application's side of the subtitle bitmap bridge. */
public class SubtitleHelper {
  static {
    System.loadLibrary("piclet");
  }

  public native void nativeGetBm(Bitmap source, int width, int height, Bitmap destination);

  public native void nativeGetBmFromAddr(int source, int width, int height, Bitmap destination);
}
