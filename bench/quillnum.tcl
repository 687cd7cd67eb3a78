# Whole numbers as quill prints them: shortest digits, exponent form from 1e6 up.
proc qnum {n} {
    set n [expr {wide($n)}]
    set digits [expr {abs($n)}]
    set sign [expr {$n < 0 ? "-" : ""}]
    if {[string length $digits] <= 6} {
        return $sign$digits
    }
    set kept [string trimright $digits 0]
    set fraction ""
    if {[string length $kept] > 1} {
        set fraction .[string range $kept 1 end]
    }
    return [format "%s%s%se+%02d" $sign [string index $kept 0] $fraction [expr {[string length $digits] - 1}]]
}
