import com.nimbra.updata.jni.updateJNI;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.TimeUnit;

/**
 * A full update cycle through the JNI methods in a real JVM, against the
 * bundled update server: first run downloads, the next start swaps the new
 * library in, null strings are refused. Prints "N passed, M failed".
 * Arguments: path of updateserver.py, scratch directory.
 */
public class UpdaterJvmTest extends JvmChecks {

    static int init(updateJNI m, String work) {
        return m.InitUpdateModule(0, work, "1.0", 7, 100, "phone", "dev1", "m1", 4, 1, 19, 2, 3,
                "127.0.0.1", 80, "update.example");
    }

    public static void main(String[] args) throws Exception {
        String script = args[0];
        Path root = Path.of(args[1]);
        Path work = root.resolve("work");
        Files.createDirectories(work);
        Files.deleteIfExists(work.resolve("fileDesc.dat"));
        String content = "library from the update server, 1.1";
        Path scenario = root.resolve("scenario.json");
        Files.writeString(scenario, "{\"app_version\":\"2.0\",\"file_url\":\"http://127.0.0.1/check?c=1\","
                + "\"files\":{\"libfoo.so\":{\"version\":\"1.1\",\"text\":\"" + content + "\",\"zip\":true}}}");
        Path ready = root.resolve("ready");
        Files.deleteIfExists(ready);
        Path stats = root.resolve("stats.hex");
        Files.deleteIfExists(stats);
        Process server = new ProcessBuilder("python3", script, "--scenario", scenario.toString(),
                "--log", root.resolve("server.log").toString(), "--stats", stats.toString(),
                "--ready", ready.toString()).inheritIO().start();
        try {
            check(waitFor(() -> Files.exists(ready)), "server started");
            updateJNI m = new updateJNI();

            // Null strings are refused without starting anything.
            check(m.InitUpdateModule(0, null, "1.0", 7, 100, "phone", "dev1", "m1", 4, 1, 19, 2, 3,
                    "127.0.0.1", 80, "h") == 35, "null workDir answers 35");
            check(m.InitUpdateModule(0, work.toString(), "1.0", 7, 100, "phone", "dev1", "m1", 4, 1,
                    19, 2, 3, "127.0.0.1", 80, null) == 35, "null host header answers 35");
            check(m.SetCurrentAPKFileVersion(null, "1.0") == 35, "null name answers 35");
            check(m.SearchLoadFileIsUpdate(null) == null, "null lookup answers null");
            check("".equals(m.SearchLoadFileIsUpdate("libfoo.so")), "lookup before start is empty");

            check(init(m, work.toString()) == 0, "start");
            check(init(m, "/elsewhere") == 0, "second start is ignored");
            check(m.SetCurrentAPKFileVersion("libfoo.so", "1.0") == 0, "report running version");
            Path fresh = work.resolve("libfoo.so_new");
            check(waitFor(() -> content.equals(read(fresh)) && read(work.resolve("fileDesc.dat")) != null
                    && read(work.resolve("fileDesc.dat")).contains("1.1")), "download verified and recorded");
            check("".equals(m.SearchLoadFileIsUpdate("libfoo.so")), "first run still loads the shipped file");
            check(m.CloseUpdateModule() == 0, "close");

            check(init(m, work.toString()) == 0, "restart");
            String path = m.SearchLoadFileIsUpdate("libfoo.so");
            check(work.resolve("libfoo.so").toString().equals(path), "swapped-in path: " + path);
            check(content.equals(read(work.resolve("libfoo.so"))), "new library in place");
            check(!Files.exists(fresh), "download file renamed");
            check(work.resolve("libfoo.so").toString().equals(m.SearchLoadFileIsUpdate("libfoo.so")),
                    "same path next time");
            check(new File(path).canExecute(), "unpacked library is executable");
            check(m.CloseUpdateModule() == 0, "close again");
            check(read(stats) == null || read(stats).isEmpty(), "no failure reported");
        } finally {
            server.destroyForcibly();
            server.waitFor(5, TimeUnit.SECONDS);
        }
        finish();
    }
}
