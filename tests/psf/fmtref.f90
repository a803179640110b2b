! Reference field text for the differential test of FMTFIELD: the same
! field rule, with gfortran's own round-compatible (RC) edit descriptors
! making the digits. Reads lines "selector style bits" (bits: the IEEE
! pattern of the value as a signed 64-bit integer) and writes one line per
! value, the field between bars.
program fmtref
  implicit none
  integer, parameter :: dp = kind(1.0d0)
  integer(8) :: sel, sty, bits, n
  real(dp) :: x, m
  character(len=14) :: f
  integer :: ios, w
  logical :: whole
  real(dp), parameter :: t14(12) = [99999999999.0_dp, 9999999999.0_dp, &
       999999999.0_dp, 99999999.0_dp, 9999999.0_dp, 999999.0_dp, 99999.0_dp, &
       9999.9_dp, 999.9_dp, 99.99_dp, 9.999_dp, 1.0e-6_dp]
  character(len=12), parameter :: l14(12) = [character(len=12) :: &
       '(RC,E14.7)', '(RC,F14.0)', '(RC,F14.1)', '(RC,F14.2)', '(RC,F14.3)', &
       '(RC,F14.4)', '(RC,F14.5)', '(RC,F14.6)', '(RC,F14.7)', '(RC,F14.8)', &
       '(RC,F14.9)', '(RC,F14.10)']
  real(dp), parameter :: t10(8) = [9999999.0_dp, 999999.0_dp, 99999.0_dp, &
       9999.9_dp, 999.0_dp, 99.9_dp, 9.99_dp, 1.0e-4_dp]
  character(len=12), parameter :: l10(8) = [character(len=12) :: &
       '(RC,E10.3)', '(RC,F10.0)', '(RC,F10.1)', '(RC,F10.2)', '(RC,F10.3)', &
       '(RC,F10.4)', '(RC,F10.5)', '(RC,F10.6)']
  integer :: i
  character(len=12) :: layout

  do
    read (*, *, iostat=ios) sel, sty, bits
    if (ios /= 0) exit
    x = transfer(bits, x)
    f = '~~~~~~~~~~~~~~'
    if (sel == 1) then
      w = 10
    else
      w = 14
    end if
    if (x > 1.0e15_dp .or. (x > 1.0e-21_dp .and. x < 1.0e-19_dp)) then
      f = ' '
      f(w:w) = '*'
      write (*, '(3A)') '|', f, '|'
      cycle
    end if
    whole = .false.
    if (x == x .and. x >= -9223372036854775808.0_dp .and. &
        x < 9223372036854775807.0_dp) then
      n = nint(x, kind=8)
      whole = abs(x - real(n, dp)) < 1.0e-10_dp
    end if
    if (whole) then
      if (sty < 1) then
        if (w == 10) then
          write (f(1:10), '(I10)') n
        else
          write (f, '(I14)') n
        end if
      else
        if (w == 10) then
          write (f(1:10), '(RC,F10.0)') x
        else
          write (f, '(RC,F14.0)') x
        end if
      end if
    else
      m = abs(x)
      if (w == 14) then
        layout = '(RC,E14.7)'
        do i = 1, 12
          if (m > t14(i)) then
            layout = l14(i)
            exit
          end if
        end do
        write (f, layout) x
      else
        layout = '(RC,E10.3)'
        do i = 1, 8
          if (m > t10(i)) then
            layout = l10(i)
            exit
          end if
        end do
        write (f(1:10), layout) x
      end if
    end if
    write (*, '(3A)') '|', f, '|'
  end do
end program fmtref
