import com.nimbra.updata.jni.updateJNI;

import java.io.File;
import java.io.InputStream;
import java.net.InetSocketAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.MessageDigest;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.TimeUnit;
import java.util.function.UnaryOperator;
import java.util.stream.Collectors;
import java.util.stream.Stream;

/**
 * A libhalyard built with the test publisher key, on a real JVM, updated
 * from trees halyard-publish signed and stock nginx serves. Signed releases
 * install; then, each from the same server, offers that are forged, swapped,
 * replayed, signed with another key, stripped or corrupted are refused with
 * code 44: no download file left, the store not touched, the library in use
 * kept, and the genuine release refused along the way installs at the end
 * (nothing became a bad version, no sequence was taken).
 * Arguments: halyard-publish.py, nginx, scratch directory, a python3 with
 * PyNaCl, the test key. Prints "N passed, M failed"; exits 77 without nginx.
 */
public class SignedTreeJvmTest extends JvmChecks {
    static final String A1 = "liba.so 1.1, signed\n".repeat(40);
    static final String A2 = "liba.so 1.2, signed\n";
    static final String A3 = "liba.so 1.3, signed\n";
    static final String B1 = "libb.so 2.1, signed\n";
    static final String B2 = "libb.so 2.2, signed\n";
    static final int NOT_SIGNED = 44;

    static String python, tool;
    static Path root, served;
    static final List<Integer> codes = new CopyOnWriteArrayList<>();

    static void removeTree(Path p) throws Exception {
        if (!Files.exists(p)) return;
        try (Stream<Path> s = Files.walk(p)) {
            s.sorted(Comparator.reverseOrder()).forEach(x -> x.toFile().delete());
        }
    }

    static void copyTree(Path from, Path to) throws Exception {
        try (Stream<Path> s = Files.walk(from)) {
            for (Path p : s.collect(Collectors.toList())) {
                Path t = to.resolve(from.relativize(p).toString());
                if (Files.isDirectory(p)) Files.createDirectories(t);
                else Files.copy(p, t, StandardCopyOption.COPY_ATTRIBUTES);
            }
        }
    }

    static boolean publish(Path tree, String key, String manifest) throws Exception {
        Path m = root.resolve("manifest.json");
        Files.writeString(m, manifest);
        Process p = new ProcessBuilder(python, tool, "--manifest", m.toString(), "--from",
                root.resolve("src").toString(), "--tree", tree.toString(), "--url",
                "http://127.0.0.1", "--nginx-root", served.toString(), "--signing-key", key)
                .inheritIO().start();
        return p.waitFor(60, TimeUnit.SECONDS) && p.exitValue() == 0;
    }

    /** Points the served path at `tree`. */
    static void serve(Path tree) throws Exception {
        Path tmp = root.resolve("served.tmp");
        Files.deleteIfExists(tmp);
        Files.createSymbolicLink(tmp, tree);
        Files.move(tmp, served, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
    }

    /** Rewrites every offer of liba.so in `tree`. */
    static void editOffers(Path tree, UnaryOperator<String> edit) throws Exception {
        try (Stream<Path> s = Files.walk(tree.resolve("check"))) {
            for (Path p : s.filter(Files::isRegularFile).collect(Collectors.toList())) {
                String name = p.getFileName().toString();
                String body = Files.readString(p, StandardCharsets.ISO_8859_1);
                if ((name.contains("so_name=liba.so&") || name.equals("liba.so"))
                        && body.contains("\"ret\":0")) {
                    Files.writeString(p, edit.apply(body), StandardCharsets.ISO_8859_1);
                }
            }
        }
    }

    static String member(String body, String key) {
        int i = body.indexOf("\"" + key + "\": \"");
        if (i < 0) return null;
        int start = i + key.length() + 5;
        return body.substring(start, body.indexOf('"', start));
    }

    static String md5(byte[] data) throws Exception {
        StringBuilder sb = new StringBuilder();
        for (byte b : MessageDigest.getInstance("MD5").digest(data)) sb.append(String.format("%02X", b));
        return sb.toString();
    }

    /** Collects the result code of every statistics packet (item 3101). */
    static ServerSocket statsListener() throws Exception {
        ServerSocket ss = new ServerSocket();
        ss.setReuseAddress(true);
        ss.bind(new InetSocketAddress("127.0.0.1", 1863));
        Thread t = new Thread(() -> {
            while (true) {
                try (Socket s = ss.accept(); InputStream in = s.getInputStream()) {
                    byte[] p = in.readNBytes(30);
                    if (p.length == 30) {
                        codes.add((p[26] & 0xff) | (p[27] & 0xff) << 8 | (p[28] & 0xff) << 16
                                | (p[29] & 0xff) << 24);
                    }
                } catch (Exception e) {
                    return;
                }
            }
        });
        t.setDaemon(true);
        t.start();
        return ss;
    }

    static int init(updateJNI m, Path work) {
        return m.InitUpdateModule(0, work.toString(), "2.0", 7, 100, "phone", "dev1", "m1", 4, 1, 19,
                2, 3, "127.0.0.1", 80, "updates.example");
    }

    /** One app run that reports both libraries and waits for `done`. */
    static void run(updateJNI m, Path work, String aVer, String bVer,
            java.util.function.BooleanSupplier done, String what) throws Exception {
        check(init(m, work) == 0, what + ": start");
        check(m.SetCurrentAPKFileVersion("libb.so", bVer) == 0, what + ": report libb.so");
        check(m.SetCurrentAPKFileVersion("liba.so", aVer) == 0, what + ": report liba.so");
        check(waitFor(done), what);
        check(m.CloseUpdateModule() == 0, what + ": close");
    }

    /** The running liba.so 1.2 is offered `tree`'s liba.so: refused. */
    static void refused(updateJNI m, Path work, Path tree, String what) throws Exception {
        serve(tree);
        byte[] storeBefore = Files.readAllBytes(work.resolve("fileDesc.dat"));
        int before = codes.size();
        check(init(m, work) == 0, what + ": start");
        check(m.SetCurrentAPKFileVersion("liba.so", "1.2") == 0, what + ": report");
        check(waitFor(() -> codes.size() > before), what + ": a failure is reported");
        check(m.CloseUpdateModule() == 0, what + ": close");
        check(codes.size() == before + 1 && codes.get(before) == NOT_SIGNED,
                what + ": reported as " + NOT_SIGNED + " (codes " + codes.subList(before, codes.size()) + ")");
        try (Stream<Path> s = Files.list(work)) {
            List<String> left = s.map(p -> p.getFileName().toString())
                    .filter(n -> n.contains("_new") || n.contains("_unzip") || n.contains(".tmp"))
                    .collect(Collectors.toList());
            check(left.isEmpty(), what + ": nothing left behind " + left);
        }
        check(java.util.Arrays.equals(storeBefore, Files.readAllBytes(work.resolve("fileDesc.dat"))),
                what + ": nothing recorded");
        check(init(m, work) == 0, what + ": restart");
        Path a = work.resolve("liba.so");
        check(a.toString().equals(m.SearchLoadFileIsUpdate("liba.so")) && A2.equals(read(a)),
                what + ": liba.so 1.2 still in use");
        check(m.CloseUpdateModule() == 0, what + ": close after restart");
    }

    public static void main(String[] args) throws Exception {
        tool = args[0];
        String nginx = args[1];
        root = Path.of(args[2]).toAbsolutePath();
        python = args[3];
        if (!new File(nginx).canExecute()) {
            System.out.println("nginx not installed (Debian package nginx-light); skipped");
            System.exit(77);
        }
        removeTree(root);
        Path src = root.resolve("src"), work = root.resolve("work"), ngx = root.resolve("nginx");
        Path keys = root.resolve("keys");
        for (Path d : new Path[] {src, work, ngx, keys}) Files.createDirectories(d);
        served = root.resolve("served");
        Path key = keys.resolve("publisher.key"), otherKey = keys.resolve("other.key");
        Files.copy(Path.of(args[4]), key);
        Files.setPosixFilePermissions(key, PosixFilePermissions.fromString("rw-------"));
        Process kg = new ProcessBuilder(python, tool, "keygen", "--out", otherKey.toString())
                .redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
        check(kg.waitFor(30, TimeUnit.SECONDS) && kg.exitValue() == 0, "keygen");

        Path main = root.resolve("main");
        Files.writeString(src.resolve("liba.so"), A1);
        Files.writeString(src.resolve("libb.so"), B1);
        check(publish(main, key.toString(), "{\"app_version\":\"2.0\",\"files\":["
                + "{\"name\":\"liba.so\",\"version\":\"1.1\",\"zip\":true},"
                + "{\"name\":\"libb.so\",\"version\":\"2.1\"}]}"), "first signed publish");
        Path first = root.resolve("first");
        copyTree(main, first);
        serve(main);

        Path conf = ngx.resolve("nginx.conf");
        Files.copy(main.resolve(".halyard/nginx.conf"), ngx.resolve("site.conf"));
        Files.writeString(conf, "daemon off;\nmaster_process off;\npid " + ngx.resolve("nginx.pid")
                + ";\nerror_log " + ngx.resolve("error.log") + ";\nevents { worker_connections 64; }\n"
                + "http {\n  access_log " + ngx.resolve("access.log") + ";\n"
                + "  client_body_temp_path " + ngx.resolve("body") + ";\n"
                + "  proxy_temp_path " + ngx.resolve("proxy") + ";\n"
                + "  fastcgi_temp_path " + ngx.resolve("fastcgi") + ";\n"
                + "  uwsgi_temp_path " + ngx.resolve("uwsgi") + ";\n"
                + "  scgi_temp_path " + ngx.resolve("scgi") + ";\n"
                + "  include " + ngx.resolve("site.conf") + ";\n}\n");
        Process server = new ProcessBuilder(nginx, "-c", conf.toString(), "-p", ngx.toString())
                .inheritIO().start();
        ServerSocket stats = statsListener();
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

            run(m, work, "1.0", "2.0", () -> A1.equals(read(aNew)) && B1.equals(read(bNew))
                    && read(store) != null && read(store).contains("2.1"),
                    "signed liba.so 1.1 and libb.so 2.1 verified");
            check(init(m, work) == 0, "restart");
            check(a.toString().equals(m.SearchLoadFileIsUpdate("liba.so")) && A1.equals(read(a)),
                    "liba.so 1.1 swapped in");
            check(b.toString().equals(m.SearchLoadFileIsUpdate("libb.so")) && B1.equals(read(b)),
                    "libb.so 2.1 swapped in");
            check(m.CloseUpdateModule() == 0, "close");

            Files.writeString(src.resolve("liba.so"), A2);
            check(publish(main, key.toString(), "{\"app_version\":\"2.0\",\"files\":["
                    + "{\"name\":\"liba.so\",\"version\":\"1.2\",\"zip\":true}]}"), "second signed publish");
            run(m, work, "1.1", "2.1", () -> A2.equals(read(aNew)) && read(store).contains("1.2"),
                    "signed liba.so 1.2 verified");
            check(init(m, work) == 0, "restart again");
            check(a.toString().equals(m.SearchLoadFileIsUpdate("liba.so")) && A2.equals(read(a)),
                    "liba.so 1.2 swapped in");
            check(m.CloseUpdateModule() == 0, "close again");
            check(codes.isEmpty(), "no failure reported so far " + codes);

            // The next genuine release, and the same release signed with a
            // key the app does not have.
            Path next = root.resolve("next"), otherKeyed = root.resolve("other-key");
            copyTree(main, next);
            copyTree(main, otherKeyed);
            Files.writeString(src.resolve("liba.so"), A3);
            Files.writeString(src.resolve("libb.so"), B2);
            String third = "{\"app_version\":\"2.0\",\"files\":["
                    + "{\"name\":\"liba.so\",\"version\":\"1.3\",\"zip\":true},"
                    + "{\"name\":\"libb.so\",\"version\":\"2.2\"}]}";
            check(publish(next, key.toString(), third), "third signed publish");
            check(publish(otherKeyed, otherKey.toString(), third), "publish with another key");
            String bOffer = Files.readString(next.resolve("check/new/libb.so"));
            String bSig = member(bOffer, "c_so_sig");
            String aSig = member(Files.readString(next.resolve("check/new/liba.so")), "c_so_sig");
            check(bSig != null && aSig != null, "offers carry c_so_sig");

            Path forged = root.resolve("forged");
            copyTree(next, forged);
            byte[] evil = "not what the publisher signed".getBytes(StandardCharsets.ISO_8859_1);
            Files.write(forged.resolve("dl/liba.so/1.3/liba.so"), evil);
            String goodMd5 = member(Files.readString(next.resolve("check/new/liba.so")), "c_so_md5");
            String evilMd5 = md5(evil);
            editOffers(forged, s -> s.replace(goodMd5, evilMd5));
            refused(m, work, forged, "other bytes with a matching MD5");

            Path swapped = root.resolve("swapped");
            copyTree(next, swapped);
            editOffers(swapped, s -> s.replace(aSig, bSig));
            refused(m, work, swapped, "libb.so's valid signature on liba.so's offer");

            refused(m, work, first, "the previous signed release replayed");
            refused(m, work, otherKeyed, "signed with a key not built in");

            Path stripped = root.resolve("stripped");
            copyTree(next, stripped);
            editOffers(stripped, s -> s.replace(", \"c_so_sig\": \"" + aSig + "\"", ""));
            refused(m, work, stripped, "c_so_sig removed");

            Path corrupt = root.resolve("corrupt");
            copyTree(next, corrupt);
            char c = aSig.charAt(40);
            String bad = aSig.substring(0, 40) + (c == '0' ? '1' : '0') + aSig.substring(41);
            editOffers(corrupt, s -> s.replace(aSig, bad));
            refused(m, work, corrupt, "a corrupted signature");

            serve(next);
            run(m, work, "1.2", "2.1", () -> A3.equals(read(aNew)) && B2.equals(read(bNew))
                    && read(store).contains("1.3") && read(store).contains("2.2"),
                    "the genuine release refused along the way verifies");
            check(init(m, work) == 0, "last restart");
            check(a.toString().equals(m.SearchLoadFileIsUpdate("liba.so")) && A3.equals(read(a)),
                    "liba.so 1.3 swapped in");
            check(b.toString().equals(m.SearchLoadFileIsUpdate("libb.so")) && B2.equals(read(b)),
                    "libb.so 2.2 swapped in");
            check(m.CloseUpdateModule() == 0, "last close");
        } finally {
            stats.close();
            server.destroy();
            if (!server.waitFor(5, TimeUnit.SECONDS)) server.destroyForcibly();
        }
        finish();
    }
}
