; Hemisphere: the sky colour from above blending into a darker ground colour from below, by
; how far the normal points up. No directional light.
; c12 (0, 0.5, 1, 2), c15 material, c16 sky colour, c17 0.8, c20 up (model space)
vs.1.1
m4x4 oPos, v0, c0
mov oT0, v7

; unit normal
dp3 r0.w, v3, v3
rsq r0.w, r0.w
mul r0.xyz, v3, r0.w

; t = n.up * 0.5 + 0.5
dp3 r1.x, r0, c20
mad r1.x, r1.x, c12.y, c12.y

; ground 0.2, sky c16
mov r2, c17
mul r2, r2, c12.y
mul r2, r2, c12.y
add r3, -r2, c16
mad r3, r1.x, r3, r2

mul oD0.xyz, r3, c15
mov oD0.w, c15.w
