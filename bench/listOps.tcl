# first is lindex 0 and butfirst the copy lrange 1 end, as in the quill script.
source [file join [file dirname [info script]] quillnum.tcl]

proc build {n} {
    set l {}
    for {set i 1} {$i <= $n} {incr i} {
        set l [concat $l [list $i]]
    }
    return $l
}

proc total {l} {
    set s 0
    while {[llength $l] > 0} {
        incr s [lindex $l 0]
        set l [lrange $l 1 end]
    }
    return $s
}

proc reverse {l} {
    set r {}
    while {[llength $l] > 0} {
        set r [concat [list [lindex $l 0]] $r]
        set l [lrange $l 1 end]
    }
    return $r
}

set acc 0
for {set r 0} {$r < @ROUNDS@} {incr r} {
    set l [build @N@]
    incr acc [expr {[total $l] + [lindex [reverse $l] 0]}]
}
puts [qnum $acc]
