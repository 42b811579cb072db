package com.nimbra.updata.jni;

/**
 * The application's side of libhalyard: the native update module that keeps
 * some of the application's native libraries up to date.
 */
public class updateJNI {
    static {
        System.loadLibrary("halyard");
    }

    /** Starts the module; 0 on success, 35 when a string is null. */
    public native int InitUpdateModule(int reserved, String workDir, String appVersionName,
            int appVersionBuild, int appVersionCode, String deviceType, String deviceId,
            String marketId, int cgiVersion, int os, int osVersion, int platform,
            int appPlatform, String serverHost, int serverPort, String hostHeader);

    /** Reports which version of a library the application runs now. */
    public native int SetCurrentAPKFileVersion(String name, String version);

    /** The path to load for a library, or "" for the one shipped with the application. */
    public native String SearchLoadFileIsUpdate(String name);

    /** Stops every thread of the module and frees it. */
    public native int CloseUpdateModule();
}
