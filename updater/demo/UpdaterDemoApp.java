import com.nimbra.updata.jni.updateJNI;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * A stand-in application that keeps its native library "libdemo.so" up to
 * date through libhalyard. Arguments: working directory, update server host.
 */
public class UpdaterDemoApp {
    static final String LIB = "libdemo.so";

    static String read(Path p) {
        try {
            return new String(Files.readAllBytes(p), StandardCharsets.UTF_8);
        } catch (Exception e) {
            return null;
        }
    }

    static int start(updateJNI m, String work, String host) {
        return m.InitUpdateModule(0, work, "1.0", 7, 100, "demo-phone", "demo-device", "market", 1,
                1, 19, 2, 3, host, 80, host);
    }

    static String load(updateJNI m) {
        String path = m.SearchLoadFileIsUpdate(LIB);
        if (path == null || path.isEmpty()) {
            System.out.println("app: loading the " + LIB + " shipped with the application (version 1.0)");
            return "1.0";
        }
        String body = read(Path.of(path));
        System.out.println("app: loading " + path + " -> \"" + body.trim() + "\"");
        return body.contains("1.1") ? "1.1" : "1.0";
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 2) {
            System.err.println("usage: UpdaterDemoApp WORK_DIR UPDATE_SERVER_HOST"
                    + " (the module's working directory and the file-list server, port 80)");
            System.exit(2);
        }
        String work = args[0];
        String host = args[1];
        updateJNI m = new updateJNI();

        System.out.println("--- first start ---");
        System.out.println("app: InitUpdateModule -> " + start(m, work, host));
        String running = load(m);
        System.out.println("app: SetCurrentAPKFileVersion(" + LIB + ", " + running + ") -> "
                + m.SetCurrentAPKFileVersion(LIB, running));
        Path store = Path.of(work, "fileDesc.dat");
        boolean done = false;
        for (int i = 0; i < 500 && !done; i++) {
            String s = read(store);
            done = s != null && s.contains("1.1");
            if (!done) Thread.sleep(20);
        }
        System.out.println(done ? "app: the module downloaded and verified the newer library ("
                + Path.of(work, LIB + "_new") + ")" : "app: no update arrived");
        System.out.println("app: CloseUpdateModule -> " + m.CloseUpdateModule());

        System.out.println("--- next start ---");
        System.out.println("app: InitUpdateModule -> " + start(m, work, host));
        running = load(m);
        System.out.println("app: SetCurrentAPKFileVersion(" + LIB + ", " + running + ") -> "
                + m.SetCurrentAPKFileVersion(LIB, running));
        Thread.sleep(300);
        System.out.println("app: CloseUpdateModule -> " + m.CloseUpdateModule());
        System.exit(done && running.equals("1.1") ? 0 : 1);
    }
}
