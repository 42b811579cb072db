import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * What the JVM tests share: counted checks that print the failed claim, a
 * bounded wait for a condition, and reading a file that may not exist yet.
 */
class JvmChecks {
    static int passed, failed;

    static void check(boolean ok, String what) {
        if (ok) {
            passed++;
        } else {
            failed++;
            System.out.println("FAILED: " + what);
        }
    }

    /** Polls every 20 ms for up to 20 s; the condition's last answer. */
    static boolean waitFor(java.util.function.BooleanSupplier cond) throws Exception {
        for (int i = 0; i < 1000; i++) {
            if (cond.getAsBoolean()) return true;
            Thread.sleep(20);
        }
        return cond.getAsBoolean();
    }

    /** The file's bytes as ISO-8859-1 text, or null when it cannot be read. */
    static String read(Path p) {
        try {
            return new String(Files.readAllBytes(p), StandardCharsets.ISO_8859_1);
        } catch (Exception e) {
            return null;
        }
    }

    /** Prints "N passed, M failed" and exits 0 only when nothing failed. */
    static void finish() {
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }
}
