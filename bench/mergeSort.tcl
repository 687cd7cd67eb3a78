# Recursive halving as in the quill script; the merge loop takes first and
# butfirst (the copy lrange 1 end) of its two lists.

proc numbers {n x} {
    set l {}
    for {set i 0} {$i < $n} {incr i} {
        set x [expr {($x * 75 + 74) % 65537}]
        lappend l $x
    }
    return $l
}

proc merge {a b} {
    set out {}
    while {[llength $a] > 0 && [llength $b] > 0} {
        if {[lindex $a 0] < [lindex $b 0]} {
            lappend out [lindex $a 0]
            set a [lrange $a 1 end]
        } else {
            lappend out [lindex $b 0]
            set b [lrange $b 1 end]
        }
    }
    return [concat $out $a $b]
}

proc msort {l} {
    set n [llength $l]
    if {$n < 2} {
        return $l
    }
    set h [expr {$n / 2}]
    return [merge [msort [lrange $l 0 $h-1]] [msort [lrange $l $h end]]]
}

set n @N@
set s [msort [numbers $n 1]]
set samples {}
for {set i 0} {$i < $n} {incr i [expr {$n / 20}]} {
    lappend samples [lindex $s $i]
}
puts "\[[join $samples " "]\]"
puts [lindex $s end]
