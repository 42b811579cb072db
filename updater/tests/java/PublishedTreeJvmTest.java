import com.nimbra.updata.jni.updateJNI;

import java.io.File;
import java.io.InputStream;
import java.net.InetSocketAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.stream.Stream;

/**
 * An app on a real JVM updated from a tree written by halyard-publish and
 * served by stock nginx: two libraries download, verify and swap in on the
 * next start; publishing a newer version of one updates that one and leaves
 * the other. Runs in a network namespace of its own (ports 80 and 1863).
 * Arguments: halyard-publish.py, nginx binary, scratch directory.
 * Prints "N passed, M failed"; exits 77 when nginx is not installed.
 */
public class PublishedTreeJvmTest extends JvmChecks {
    static final String A1 = "liba.so 1.1: the first update\n".repeat(40);
    static final String A2 = "liba.so 1.2: the second update\n";
    static final String B1 = "libb.so 2.1, served unzipped\n";

    static void removeTree(Path p) throws Exception {
        if (!Files.exists(p)) return;
        try (Stream<Path> s = Files.walk(p)) {
            s.sorted(Comparator.reverseOrder()).forEach(x -> x.toFile().delete());
        }
    }

    static int init(updateJNI m, Path work) {
        return m.InitUpdateModule(0, work.toString(), "2.0", 7, 100, "phone", "dev1", "m1", 4, 1, 19,
                2, 3, "127.0.0.1", 80, "updates.example");
    }

    static boolean publish(String tool, Path root, String manifest) throws Exception {
        Path m = root.resolve("manifest.json");
        Files.writeString(m, manifest);
        Process p = new ProcessBuilder("python3", tool, "--manifest", m.toString(), "--from",
                root.resolve("src").toString(), "--tree", root.resolve("tree").toString(), "--url",
                "http://127.0.0.1").inheritIO().start();
        return p.waitFor(60, TimeUnit.SECONDS) && p.exitValue() == 0;
    }

    /** Counts statistics packets: the module reports every failure there. */
    static ServerSocket statsListener(AtomicInteger packets) throws Exception {
        ServerSocket ss = new ServerSocket();
        ss.setReuseAddress(true);
        ss.bind(new InetSocketAddress("127.0.0.1", 1863));
        Thread t = new Thread(() -> {
            while (true) {
                try (Socket s = ss.accept(); InputStream in = s.getInputStream()) {
                    if (in.read() >= 0) packets.incrementAndGet();
                } catch (Exception e) {
                    return;
                }
            }
        });
        t.setDaemon(true);
        t.start();
        return ss;
    }

    /** One app run: start, report the running versions, wait, close. */
    static void run(updateJNI m, Path work, String aVer, String bVer,
            java.util.function.BooleanSupplier done, String what) throws Exception {
        check(init(m, work) == 0, what + ": start");
        // libb first: one file is worked on at a time, so once liba is
        // done libb's check is over too.
        check(m.SetCurrentAPKFileVersion("libb.so", bVer) == 0, what + ": report libb.so " + bVer);
        check(m.SetCurrentAPKFileVersion("liba.so", aVer) == 0, what + ": report liba.so " + aVer);
        check(waitFor(done), what);
        check(m.CloseUpdateModule() == 0, what + ": close");
    }

    public static void main(String[] args) throws Exception {
        String tool = args[0];
        String nginx = args[1];
        Path root = Path.of(args[2]).toAbsolutePath();
        if (!new File(nginx).canExecute()) {
            System.out.println("nginx not installed (Debian package nginx-light); skipped");
            System.exit(77);
        }
        removeTree(root);
        Path src = root.resolve("src"), work = root.resolve("work"), tree = root.resolve("tree");
        Path ngx = root.resolve("nginx");
        Files.createDirectories(src);
        Files.createDirectories(work);
        Files.createDirectories(ngx);
        Files.writeString(src.resolve("liba.so"), A1);
        Files.writeString(src.resolve("libb.so"), B1);
        check(publish(tool, root, "{\"app_version\":\"2.0\",\"files\":["
                + "{\"name\":\"liba.so\",\"version\":\"1.1\",\"zip\":true},"
                + "{\"name\":\"libb.so\",\"version\":\"2.1\"}]}"), "first publish");

        Path conf = ngx.resolve("nginx.conf");
        Files.writeString(conf, "daemon off;\nmaster_process off;\npid " + ngx.resolve("nginx.pid")
                + ";\nerror_log " + ngx.resolve("error.log") + ";\nevents { worker_connections 64; }\n"
                + "http {\n  access_log " + ngx.resolve("access.log") + ";\n"
                + "  client_body_temp_path " + ngx.resolve("body") + ";\n"
                + "  proxy_temp_path " + ngx.resolve("proxy") + ";\n"
                + "  fastcgi_temp_path " + ngx.resolve("fastcgi") + ";\n"
                + "  uwsgi_temp_path " + ngx.resolve("uwsgi") + ";\n"
                + "  scgi_temp_path " + ngx.resolve("scgi") + ";\n"
                + "  include " + tree.resolve(".halyard/nginx.conf") + ";\n}\n");
        Process server = new ProcessBuilder(nginx, "-c", conf.toString(), "-p", ngx.toString())
                .inheritIO().start();
        AtomicInteger packets = new AtomicInteger();
        ServerSocket stats = statsListener(packets);
        try {
            check(waitFor(() -> {
                try (Socket s = new Socket("127.0.0.1", 80)) {
                    return true;
                } catch (Exception e) {
                    return false;
                }
            }), "nginx listens on port 80");
            updateJNI m = new updateJNI();
            Path a = work.resolve("liba.so"), b = work.resolve("libb.so");
            Path aNew = work.resolve("liba.so_new"), bNew = work.resolve("libb.so_new");
            Path store = work.resolve("fileDesc.dat");

            // Versions the tree never published: the nginx fallback offers
            // the newest of each.
            run(m, work, "1.0", "2.0", () -> A1.equals(read(aNew)) && B1.equals(read(bNew))
                    && read(store) != null && read(store).contains("1.1") && read(store).contains("2.1"),
                    "both libraries downloaded, unpacked and verified");
            check(init(m, work) == 0, "restart");
            check(a.toString().equals(m.SearchLoadFileIsUpdate("liba.so")), "liba.so swapped in");
            check(b.toString().equals(m.SearchLoadFileIsUpdate("libb.so")), "libb.so swapped in");
            check(A1.equals(read(a)) && B1.equals(read(b)), "new bytes in place");
            check(!Files.exists(aNew) && !Files.exists(bNew), "download files renamed");
            check(m.CloseUpdateModule() == 0, "close");

            Files.writeString(src.resolve("liba.so"), A2);
            Files.delete(src.resolve("libb.so"));
            check(publish(tool, root, "{\"app_version\":\"2.0\",\"files\":["
                    + "{\"name\":\"liba.so\",\"version\":\"1.2\",\"zip\":true}]}"), "second publish");
            check(!Files.exists(tree.resolve("dl/liba.so/1.1")), "old liba.so payload removed");
            check(B1.equals(read(tree.resolve("dl/libb.so/2.1/libb.so"))), "libb.so payload kept");

            // The versions now running are in the tree: liba.so 1.1 is
            // offered 1.2, libb.so 2.1 is told it is current.
            run(m, work, "1.1", "2.1", () -> A2.equals(read(aNew)) && read(store).contains("1.2"),
                    "liba.so 1.2 downloaded");
            check(!Files.exists(bNew), "libb.so not downloaded again");
            check(init(m, work) == 0, "restart again");
            check(a.toString().equals(m.SearchLoadFileIsUpdate("liba.so")) && A2.equals(read(a)),
                    "liba.so 1.2 swapped in");
            check(b.toString().equals(m.SearchLoadFileIsUpdate("libb.so")) && B1.equals(read(b)),
                    "libb.so 2.1 still in use");
            check(m.CloseUpdateModule() == 0, "close again");
            String log = read(ngx.resolve("access.log"));
            check(log != null && log.contains("GET /check/r&app_version_name=2.0&so_name=libb.so&so_ver=2.1 "),
                    "checks are plain paths");
            check(packets.get() == 0, "no failure reported (" + packets.get() + " packets)");
        } finally {
            stats.close();
            server.destroy();
            if (!server.waitFor(5, TimeUnit.SECONDS)) server.destroyForcibly();
        }
        finish();
    }
}
