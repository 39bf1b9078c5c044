# shellcheck shell=bash
# Sourced by the package checks: lintian as a Debian sponsor runs it
# (-I -E --pedantic) on the packages given, printing what it finds beyond the
# overrides. An override made for bytes of the compiled code that read as a
# word may find nothing in another build's code; that is no finding.
#   lintian_findings PACKAGE...
lintian_findings() {
  lintian -I -E --pedantic "$@" 2>&1 |
    grep -v -e '^N: ' -e 'running with root privileges' -e ' unused-override spelling-error-in-binary ' || true
}
