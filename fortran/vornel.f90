! vornel.f90 -- the Vornel library and its output units for Fortran hosts.
!
! The three routines take every argument by reference, as Fortran passes
! them: integers are integer(c_int64_t), reals real(c_double), the unit of
! UUWRITEPSF integer(c_int32_t), and the stream name 40 characters with no
! terminator. A character(len=40) variable passes as the name directly
! (sequence association onto the 40-element dummy):
!
!     use vornel
!     character(len=40) :: sname = "My stream name"
!     integer(c_int64_t) :: kind = 3, n = 4
!     real(c_double) :: vals(10) = VORNEL_UNDEFINED
!     integer(c_int64_t) :: lost
!     integer :: rc
!     vals(1) = 123456.0_c_double
!     if (vornel_open(12, "stream.psf") /= 0) stop 1
!     call UUWRITEPSF(kind, 12_c_int32_t, n, vals, sname)
!     rc = vornel_close(12, lost)      ! not inside a test of lost: it sets lost
!     if (rc /= 0 .or. lost /= 0) stop 1
!
! Limits (the caller keeps to them; the routines do not check array sizes):
! 5 levels, 24 points per level, 120 output points, 24 values per table
! group, a 40-character name. Calls may overlap from any number of threads;
! a call needs at most about 32 KB of stack.
module vornel
  use, intrinsic :: iso_c_binding, only: c_int, c_int32_t, c_int64_t, c_double, &
                                         c_char, c_null_char, c_funptr, c_ptr, c_size_t
  implicit none
  private

  public :: c_int, c_int32_t, c_int64_t, c_double, c_char
  public :: QQPTHXCURVE, QQPTHXCURVEPP, UUWRITEPSF
  public :: vornel_unit_open, vornel_unit_capture, vornel_unit_close, &
            vornel_unit_flush, vornel_unit_failures, vornel_unit_write, &
            vornel_unit_close_counted, vornel_unit_stray_records
  public :: vornel_open, vornel_close, vornel_flush, vornel_failures

  ! Written into every real output slot a routine does not fill; put it into
  ! every input slot there is no value for.
  real(c_double), parameter, public :: VORNEL_UNDEFINED = 1.0e-20_c_double
  integer, parameter, public :: VORNEL_MAX_LEVELS = 5, VORNEL_MAX_POINTS = 24, &
                                VORNEL_MAX_OUTPUT = 120, VORNEL_NAME_LENGTH = 40, &
                                VORNEL_RECORD_LENGTH = 88
  ! Phase classes of KOUT.
  integer(c_int64_t), parameter, public :: VORNEL_LIQUID = 1, VORNEL_BUBBLE = 2, &
                                           VORNEL_TWO_PHASE = 3, VORNEL_DEW = 4, &
                                           VORNEL_VAPOUR = 5

  interface
    ! Refine a coarse flash table: per level at most 24 temperatures with
    ! their source positions (0 = new or reach point) and phase classes.
    ! UNUSED is never read; pass any array (a scalar is a rank mismatch).
    subroutine QQPTHXCURVE(ICTL, TWIN, NPTS, IBUB, IDEW, UNUSED, TIN, HIN, XIN, YIN, &
                           TOUT, NOUT, IOUT, KOUT, ISTAT) bind(C, name="QQPTHXCURVE")
      import :: c_int64_t, c_double
      integer(c_int64_t), intent(in) :: ICTL(4), NPTS(*), IBUB(*), IDEW(*)
      real(c_double), intent(in) :: TWIN(10)
      type(*), intent(in) :: UNUSED(*)
      real(c_double), intent(in) :: TIN(*), HIN(*), XIN(*), YIN(*)
      real(c_double), intent(out) :: TOUT(120)
      integer(c_int64_t), intent(out) :: NOUT(5), IOUT(120), KOUT(120), ISTAT(10)
    end subroutine QQPTHXCURVE

    ! Up to five pressure levels, highest first; NLEV in (mode 1) and out.
    subroutine QQPTHXCURVEPP(OPT, P1, P2, P3, NLEV, PLEV) bind(C, name="QQPTHXCURVEPP")
      import :: c_int64_t, c_double
      integer(c_int64_t), intent(in) :: OPT(2)
      real(c_double), intent(in) :: P1, P2, P3
      integer(c_int64_t), intent(inout) :: NLEV
      real(c_double), intent(out) :: PLEV(5)
    end subroutine QQPTHXCURVEPP

    ! Append one property-file block (KIND 2, 3, 31..34) to unit IUNIT.
    subroutine UUWRITEPSF(KIND, IUNIT, N, VALS, NAME) bind(C, name="UUWRITEPSF")
      import :: c_int64_t, c_int32_t, c_double, c_char
      integer(c_int64_t), intent(in) :: KIND, N
      integer(c_int32_t), intent(in) :: IUNIT
      real(c_double), intent(in) :: VALS(*)
      character(kind=c_char), intent(in) :: NAME(40)
    end subroutine UUWRITEPSF

    ! The output units (vornel/units.h); the helpers below are easier.
    function vornel_unit_open(unit, path, append) result(rc) bind(C, name="vornel_unit_open")
      import :: c_int, c_int32_t, c_char
      integer(c_int32_t), value :: unit
      character(kind=c_char), intent(in) :: path(*)
      integer(c_int), value :: append
      integer(c_int) :: rc
    end function vornel_unit_open

    function vornel_unit_capture(unit, record, ctx) result(rc) bind(C, name="vornel_unit_capture")
      import :: c_int, c_int32_t, c_funptr, c_ptr
      integer(c_int32_t), value :: unit
      type(c_funptr), value :: record
      type(c_ptr), value :: ctx
      integer(c_int) :: rc
    end function vornel_unit_capture

    function vornel_unit_close(unit) result(rc) bind(C, name="vornel_unit_close")
      import :: c_int, c_int32_t
      integer(c_int32_t), value :: unit
      integer(c_int) :: rc
    end function vornel_unit_close

    ! Close unit and store its failure count, read before the unit is
    ! released: another thread that connects the unit just after cannot
    ! have its failures counted here.
    function vornel_unit_close_counted(unit, failures) result(rc) &
        bind(C, name="vornel_unit_close_counted")
      import :: c_int, c_int32_t, c_int64_t
      integer(c_int32_t), value :: unit
      integer(c_int64_t), intent(out) :: failures
      integer(c_int) :: rc
    end function vornel_unit_close_counted

    ! Records sent to a number that is no unit (outside 0 to 99) since the
    ! library was loaded, from every thread: compare before and after.
    function vornel_unit_stray_records() result(n) bind(C, name="vornel_unit_stray_records")
      import :: c_int64_t
      integer(c_int64_t) :: n
    end function vornel_unit_stray_records

    function vornel_unit_flush(unit) result(rc) bind(C, name="vornel_unit_flush")
      import :: c_int, c_int32_t
      integer(c_int32_t), value :: unit
      integer(c_int) :: rc
    end function vornel_unit_flush

    function vornel_unit_failures(unit) result(n) bind(C, name="vornel_unit_failures")
      import :: c_int32_t, c_int64_t
      integer(c_int32_t), value :: unit
      integer(c_int64_t) :: n
    end function vornel_unit_failures

    subroutine vornel_unit_write(unit, a, alen, b, blen) bind(C, name="vornel_unit_write")
      import :: c_int32_t, c_char, c_size_t
      integer(c_int32_t), value :: unit
      character(kind=c_char), intent(in) :: a(*), b(*)
      integer(c_size_t), value :: alen, blen
    end subroutine vornel_unit_write
  end interface

contains

  ! Connect unit (0..99) to the file path (trailing blanks dropped),
  ! truncating it, or appending when append is .true.. Returns 0 or the
  ! errno value of the failure.
  integer function vornel_open(unit, path, append) result(rc)
    integer, intent(in) :: unit
    character(len=*), intent(in) :: path
    logical, intent(in), optional :: append
    integer(c_int) :: mode
    mode = 0
    if (present(append)) then
      if (append) mode = 1
    end if
    rc = int(vornel_unit_open(int(unit, c_int32_t), trim(path) // c_null_char, mode))
  end function vornel_open

  ! Flush and disconnect unit. Returns 0, or the errno value of the first
  ! write (or of the close) that failed since the unit was connected.
  ! failures, when given, receives the records of this connection that did
  ! not reach the file (-1 for a number that is no unit). Take the count
  ! here rather than from vornel_failures afterwards: once the unit is
  ! released, another thread may connect it and its count starts anew.
  ! Call it in a statement of its own: an expression that also reads
  ! failures may read it before the call sets it.
  integer function vornel_close(unit, failures) result(rc)
    integer, intent(in) :: unit
    integer(c_int64_t), intent(out), optional :: failures
    integer(c_int64_t) :: lost
    rc = int(vornel_unit_close_counted(int(unit, c_int32_t), lost))
    if (present(failures)) failures = lost
  end function vornel_close

  ! Write the unit's buffered records now. Returns 0 or an errno value.
  integer function vornel_flush(unit) result(rc)
    integer, intent(in) :: unit
    rc = int(vornel_unit_flush(int(unit, c_int32_t)))
  end function vornel_flush

  ! Records that could not be written since the unit was connected.
  integer(c_int64_t) function vornel_failures(unit) result(n)
    integer, intent(in) :: unit
    n = vornel_unit_failures(int(unit, c_int32_t))
  end function vornel_failures

end module vornel
