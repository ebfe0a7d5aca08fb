# One drawing of about KIB KiB with CR LF line ends, for the archive benchmarks: a header with
# $CLAYER, a table of 20 layers layer_01 to layer_20, and LINE entities on them, every seventh
# with its own colour. With layout=r2000 it carries $ACADVER AC1015 and a subclass marker in
# each entity, so that it is read by group code.
#
#   awk -v kib=5 -v layout=r12 -f bench/small_drawing.awk > one.dxf
BEGIN {
    ORS = "\r\n"
    marker = layout == "r2000" ? "100\r\nAcDbEntity\r\n" : ""
    print "  0"; print "SECTION"; print "  2"; print "HEADER"
    if (layout == "r2000") { print "  9"; print "$ACADVER"; print "  1"; print "AC1015" }
    print "  9"; print "$CLAYER"
    print "  8"; print "layer_01"; print "  0"; print "ENDSEC"
    print "  0"; print "SECTION"; print "  2"; print "TABLES"; print "  0"; print "TABLE"
    print "  2"; print "LAYER"; print " 70"; print "    20"
    for (i = 1; i <= 20; i++) {
        printf "  0\r\nLAYER\r\n  2\r\nlayer_%02d\r\n 70\r\n     0\r\n 62\r\n%6d\r\n  6\r\nCONTINUOUS\r\n", i, i
    }
    print "  0"; print "ENDTAB"; print "  0"; print "ENDSEC"
    print "  0"; print "SECTION"; print "  2"; print "ENTITIES"
    size = 1400; n = 0
    while (size < kib * 1024 - 200) {
        n++
        line = sprintf("  0\r\nLINE\r\n%s  8\r\nlayer_%02d\r\n%s 10\r\n%d.5\r\n 20\r\n%d.25\r\n 11\r\n%d.0\r\n 21\r\n%d.0\r\n",
                       marker, n % 20 + 1, n % 7 == 0 ? " 62\r\n     3\r\n" : "", n, n * 2, n * 3, n * 4)
        printf "%s", line; size += length(line) + 0
    }
    print "  0"; print "ENDSEC"; print "  0"; print "EOF"
}
