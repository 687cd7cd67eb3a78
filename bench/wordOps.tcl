# first is string index 0 and butfirst the copy string range 1 end, as in the
# quill script.
source [file join [file dirname [info script]] quillnum.tcl]

proc grow {n src} {
    set w ""
    for {set i 0} {$i < $n} {incr i} {
        set w $w[string index $src 0]
        set src [string range $src 1 end][string index $src 0]
    }
    return $w
}

proc count {w} {
    set acc 0
    while {[string length $w] > 0} {
        if {[string index $w 0] eq "a"} {
            incr acc
        }
        set w [string range $w 1 end]
    }
    return $acc
}

set acc 0
for {set r 0} {$r < @ROUNDS@} {incr r} {
    incr acc [count [grow @N@ abcdeghijk]]
}
puts [qnum $acc]
